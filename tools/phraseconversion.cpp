#include "phraseconversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <map>

namespace {

// The length of the UTF-8 character at s as the library counts it: by its
// first byte alone.
std::size_t charLength(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    if ((b & 0xFC) == 0xF8)
        return 5;
    return 6;
}

char32_t codePoint(const char* s, std::size_t length)
{
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    if (length == 1)
        return u[0];
    char32_t cp = u[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = cp << 6 | (u[k] & 0x3F);
    return cp;
}

}  // namespace

// A dictionary's phrases by code point: the root's children in a table by
// code point, deeper ones in sorted runs.
struct PhraseConversion::Trie {
    struct Node {
        std::uint32_t first = 0, count = 0;
        std::int32_t value = -1;
    };
    std::vector<Node> nodes;
    std::vector<char32_t> edgeCodePoints;
    std::vector<std::uint32_t> edgeNodes;
    std::vector<std::uint32_t> rootChildren;  // code point -> node + 1, 0 for none
    std::vector<std::string> values;

    explicit Trie(const opencc::Lexicon& lexicon)
    {
        // Built with a map per node, then laid out flat.
        std::vector<std::map<char32_t, std::uint32_t>> children(1);
        std::vector<std::int32_t> valueOf(1, -1);
        for (const auto& entry : lexicon) {
            const std::string key = entry->Key();
            std::uint32_t node = 0;
            for (std::size_t i = 0; i < key.size();) {
                const std::size_t n = std::min(charLength(static_cast<unsigned char>(key[i])), key.size() - i);
                const char32_t cp = codePoint(key.data() + i, n);
                auto [it, added] = children[node].try_emplace(cp, std::uint32_t(children.size()));
                if (added) {
                    children.emplace_back();
                    valueOf.push_back(-1);
                }
                node = it->second;
                i += n;
            }
            if (valueOf[node] < 0) {  // the first of equal keys, as a lookup finds it
                valueOf[node] = std::int32_t(values.size());
                values.push_back(entry->GetDefault());
            }
        }
        nodes.resize(children.size());
        for (std::size_t n = 0; n < children.size(); ++n) {
            nodes[n].value = valueOf[n];
            nodes[n].first = std::uint32_t(edgeCodePoints.size());
            nodes[n].count = std::uint32_t(children[n].size());
            for (const auto& [cp, child] : children[n]) {
                edgeCodePoints.push_back(cp);
                edgeNodes.push_back(child);
            }
        }
        for (const auto& [cp, child] : children[0]) {
            if (cp >= rootChildren.size())
                rootChildren.resize(cp + 1, 0);
            rootChildren[cp] = child + 1;
        }
    }

    // The bytes of the longest phrase that s[0, n) starts with, and its
    // value; 0 when there is none.
    std::size_t longest(const char* s, std::size_t n, std::int32_t& value) const
    {
        std::size_t length = charLength(static_cast<unsigned char>(s[0]));
        if (length > n)
            return 0;
        const char32_t first = codePoint(s, length);
        if (first >= rootChildren.size() || rootChildren[first] == 0)
            return 0;
        std::uint32_t node = rootChildren[first] - 1;
        std::size_t best = 0;
        if (nodes[node].value >= 0) {
            best = length;
            value = nodes[node].value;
        }
        while (length < n && nodes[node].count > 0) {
            const std::size_t k = charLength(static_cast<unsigned char>(s[length]));
            if (length + k > n)
                break;
            const char32_t cp = codePoint(s + length, k);
            const Node& at = nodes[node];
            const char32_t* from = edgeCodePoints.data() + at.first;
            const char32_t* to = from + at.count;
            const char32_t* found = std::lower_bound(from, to, cp);
            if (found == to || *found != cp)
                break;
            node = edgeNodes[std::size_t(found - edgeCodePoints.data())];
            length += k;
            if (nodes[node].value >= 0) {
                best = length;
                value = nodes[node].value;
            }
        }
        return best;
    }
};

PhraseConversion::~PhraseConversion() = default;

namespace {

// The first dictionary of a group with a phrase at s: its longest there.
std::size_t matchIn(const PhraseConversion::Dict& dict, const char* s, std::size_t n,
                    const std::string** value)
{
    for (const auto& trie : dict) {
        std::int32_t v = -1;
        if (const std::size_t m = trie->longest(s, n, v)) {
            *value = &trie->values[std::size_t(v)];
            return m;
        }
    }
    return 0;
}

bool loadDict(const QJsonObject& entry, const QDir& folder, PhraseConversion::Dict& into, std::string& error)
{
    const QString type = entry.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("group")) {
        for (const QJsonValue& d : entry.value(QStringLiteral("dicts")).toArray())
            if (!loadDict(d.toObject(), folder, into, error))
                return false;
        return true;
    }
    const QString file = folder.filePath(entry.value(QStringLiteral("file")).toString());
    if (type != QLatin1String("ocd2")) {
        error = "unknown dictionary type " + type.toStdString();
        return false;
    }
    std::FILE* fp = std::fopen(QFile::encodeName(file).constData(), "rb");
    if (!fp) {
        error = "cannot read " + file.toStdString();
        return false;
    }
    try {
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
        std::fclose(fp);
        into.push_back(std::make_shared<const PhraseConversion::Trie>(*dict->GetLexicon()));
    } catch (const std::exception& e) {
        std::fclose(fp);
        error = file.toStdString() + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<PhraseConversion> PhraseConversion::load(const std::string& configFile, std::string& error)
{
    QFile f(QFile::decodeName(configFile.c_str()));
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read " + configFile;
        return nullptr;
    }
    const QJsonObject config = QJsonDocument::fromJson(f.readAll()).object();
    const QDir folder = QFileInfo(f).absoluteDir();
    std::unique_ptr<PhraseConversion> c(new PhraseConversion);
    const QJsonObject seg = config.value(QStringLiteral("segmentation")).toObject();
    if (seg.value(QStringLiteral("type")).toString() != QLatin1String("mmseg")) {
        error = "unknown segmentation in " + configFile;
        return nullptr;
    }
    if (!loadDict(seg.value(QStringLiteral("dict")).toObject(), folder, c->segmentation, error))
        return nullptr;
    for (const QJsonValue& step : config.value(QStringLiteral("conversion_chain")).toArray()) {
        c->chain.emplace_back();
        if (!loadDict(step.toObject().value(QStringLiteral("dict")).toObject(), folder, c->chain.back(), error))
            return nullptr;
    }
    return c;
}

std::string PhraseConversion::convert(std::string_view utf8) const
{
    // Segments as the library makes them: each phrase found alone, the
    // characters between phrases together. Kept as one text and the ends of
    // its segments, so that a step writes one new text instead of a string
    // per segment.
    std::string text(utf8);
    std::vector<std::size_t> ends;
    {
        const char* const start = text.data();
        const char* s = start;
        std::size_t n = text.size();
        bool pending = false;
        while (n > 0) {
            const std::string* value = nullptr;
            const std::size_t m = matchIn(segmentation, s, n, &value);
            if (m == 0) {
                const std::size_t k = std::min(charLength(static_cast<unsigned char>(*s)), n);
                pending = true;
                s += k;
                n -= k;
                continue;
            }
            if (pending)
                ends.push_back(std::size_t(s - start));
            pending = false;
            s += m;
            n -= m;
            ends.push_back(std::size_t(s - start));
        }
        if (pending)
            ends.push_back(text.size());
    }
    // Each step over each segment alone: a phrase never spans two.
    std::string out;
    for (const Dict& step : chain) {
        out.clear();
        out.reserve(text.size() + text.size() / 8);
        std::size_t from = 0;
        for (std::size_t& end : ends) {
            const char* s = text.data() + from;
            const char* kept = s;  // the characters no phrase starts, copied at once
            std::size_t n = end - from;
            while (n > 0) {
                const std::string* value = nullptr;
                const std::size_t m = matchIn(step, s, n, &value);
                if (m > 0) {
                    out.append(kept, std::size_t(s - kept));
                    out += *value;
                    s += m;
                    n -= m;
                    kept = s;
                } else {
                    const std::size_t k = std::min(charLength(static_cast<unsigned char>(*s)), n);
                    s += k;
                    n -= k;
                }
            }
            out.append(kept, std::size_t(s - kept));
            from = end;
            end = out.size();
        }
        text.swap(out);
    }
    return text;
}

