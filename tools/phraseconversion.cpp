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

// The character at s[at] (a surrogate pair as one), at moved past it.
char32_t next(const char16_t* s, std::size_t n, std::size_t& at)
{
    const char16_t u = s[at++];
    if (u >= 0xD800 && u < 0xDC00 && at < n && s[at] >= 0xDC00 && s[at] < 0xE000)
        return 0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(s[at++] - 0xDC00);
    return u;
}

}  // namespace

// A dictionary's phrases by code point: the root's children in a table by
// code point (nodes themselves, not their numbers, to save a look-up in a
// table too large for the cache), deeper ones in sorted runs.
struct PhraseConversion::Trie {
    struct Node {
        std::uint32_t first = 0, count = 0;
        std::int32_t value = -1;
    };
    std::vector<Node> nodes;
    std::vector<char32_t> edgeCodePoints;
    std::vector<std::uint32_t> edgeNodes;
    std::vector<Node> bmpRoots;                         // by code point; an empty node for none
    std::vector<std::pair<char32_t, Node>> farRoots;  // beyond the BMP, sorted
    std::vector<char32_t> roots;
    // A bit for each pair of first two characters of a phrase, hashed: most
    // characters start some phrase, and in most places none goes on with
    // the next character, which one look here tells without a search.
    static constexpr int kPairBits = 20;
    std::vector<std::uint64_t> pairs;

    static std::uint32_t pairHash(char32_t first, char32_t second)
    {
        return (std::uint32_t(first) * 0x9E3779B1u ^ std::uint32_t(second) * 0x85EBCA77u) >> (32 - kPairBits);
    }
    bool mayPair(char32_t first, char32_t second) const
    {
        const std::uint32_t h = pairHash(first, second);
        return pairs[h >> 6] >> (h & 63) & 1;
    }
    std::vector<std::u16string> values;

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
                const std::string value = entry->GetDefault();
                values.push_back(QString::fromUtf8(value.data(), qsizetype(value.size())).toStdU16String());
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
            if (pairs.empty() && !children[child].empty())
                pairs.assign(std::size_t(1) << (kPairBits - 6), 0);
            for (const auto& [second, grandchild] : children[child]) {
                const std::uint32_t h = pairHash(cp, second);
                pairs[h >> 6] |= std::uint64_t(1) << (h & 63);
            }
            roots.push_back(cp);
            if (cp >= 0x10000) {
                farRoots.emplace_back(cp, nodes[child]);
                continue;
            }
            if (cp >= bmpRoots.size())
                bmpRoots.resize(cp + 1);
            bmpRoots[cp] = nodes[child];
        }
    }

    // The units of the longest phrase that s[0, n) starts with, and its
    // value; 0 when there is none.
    std::size_t longest(const char16_t* s, std::size_t n, std::int32_t& value) const
    {
        std::size_t length = 0;
        const char32_t first = next(s, n, length);
        const Node* at = nullptr;
        if (first < bmpRoots.size()) {
            at = &bmpRoots[first];
        } else if (first >= 0x10000) {
            const auto found = std::lower_bound(farRoots.begin(), farRoots.end(), first,
                                                [](const auto& root, char32_t cp) { return root.first < cp; });
            if (found == farRoots.end() || found->first != first)
                return 0;
            at = &found->second;
        } else {
            return 0;
        }
        std::size_t best = 0;
        if (at->value >= 0) {
            best = length;
            value = at->value;
        }
        if (length < n && at->count > 0) {
            const std::size_t second = length;
            if (!mayPair(first, next(s, n, length)))
                return best;
            length = second;
        }
        while (length < n && at->count > 0) {
            const char32_t cp = next(s, n, length);
            const char32_t* from = edgeCodePoints.data() + at->first;
            const char32_t* to = from + at->count;
            const char32_t* found = std::lower_bound(from, to, cp);
            if (found == to || *found != cp)
                break;
            at = &nodes[edgeNodes[std::size_t(found - edgeCodePoints.data())]];
            if (at->value >= 0) {
                best = length;
                value = at->value;
            }
        }
        return best;
    }
};

PhraseConversion::~PhraseConversion() = default;

namespace {

// The first dictionary of a group with a phrase at s: its longest there.
std::size_t matchIn(const PhraseConversion::Dict& dict, const char16_t* s, std::size_t n,
                    const std::u16string** value)
{
    for (const auto& trie : dict.tries) {
        std::int32_t v = -1;
        if (const std::size_t m = trie->longest(s, n, v)) {
            *value = &trie->values[std::size_t(v)];
            return m;
        }
    }
    return 0;
}

// The units of the character at s (n > 0 left): a pair takes two.
std::size_t charUnits(const char16_t* s, std::size_t n)
{
    return s[0] >= 0xD800 && s[0] < 0xDC00 && n > 1 && s[1] >= 0xDC00 && s[1] < 0xE000 ? 2 : 1;
}

void add(PhraseConversion::Dict& into, std::shared_ptr<const PhraseConversion::Trie> trie)
{
    for (const char32_t cp : trie->roots) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const char16_t unit = cp < 0x10000 ? char16_t(cp) : char16_t(0xD800 + ((cp - 0x10000) >> 10));
        into.starters[unit >> 6] |= std::uint64_t(1) << (unit & 63);
    }
    into.tries.push_back(std::move(trie));
}

// Each file read once however often the configuration names it.
using Loaded = std::map<QString, std::shared_ptr<const PhraseConversion::Trie>>;

bool loadDict(const QJsonObject& entry, const QDir& folder, PhraseConversion::Dict& into, Loaded& loaded,
              std::string& error)
{
    const QString type = entry.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("group")) {
        for (const QJsonValue& d : entry.value(QStringLiteral("dicts")).toArray())
            if (!loadDict(d.toObject(), folder, into, loaded, error))
                return false;
        return true;
    }
    const QString file = folder.filePath(entry.value(QStringLiteral("file")).toString());
    if (type != QLatin1String("ocd2")) {
        error = "unknown dictionary type " + type.toStdString();
        return false;
    }
    if (const auto it = loaded.find(file); it != loaded.end()) {
        add(into, it->second);
        return true;
    }
    std::FILE* fp = std::fopen(QFile::encodeName(file).constData(), "rb");
    if (!fp) {
        error = "cannot read " + file.toStdString();
        return false;
    }
    try {
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
        std::fclose(fp);
        const auto trie = std::make_shared<const PhraseConversion::Trie>(*dict->GetLexicon());
        loaded.emplace(file, trie);
        add(into, trie);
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
    Loaded loaded;
    if (!loadDict(seg.value(QStringLiteral("dict")).toObject(), folder, c->segmentation, loaded, error))
        return nullptr;
    for (const QJsonValue& step : config.value(QStringLiteral("conversion_chain")).toArray()) {
        c->chain.emplace_back();
        if (!loadDict(step.toObject().value(QStringLiteral("dict")).toObject(), folder, c->chain.back(), loaded, error))
            return nullptr;
    }
    // Simplified to Traditional segments by the very dictionary its first
    // step opens with: there a phrase segment's first step is the phrase's
    // own value, and between phrases that dictionary matches nowhere (the
    // segmentation found nothing at any of those characters).
    if (c->segmentation.tries.size() == 1 && !c->chain.empty() &&
        c->chain.front().tries.front() == c->segmentation.tries.front()) {
        c->firstStepFollowsSegmentation = true;
        for (std::size_t k = 1; k < c->chain.front().tries.size(); ++k)
            add(c->firstStepRest, c->chain.front().tries[k]);
    }
    return c;
}

void PhraseConversion::convertAppend(std::u16string_view text, std::u16string& out) const
{
    // Segments as the library makes them: each phrase found alone, the
    // characters between phrases together; each goes through the whole
    // chain at once, in scratch that stays in the cache, instead of the
    // whole text through each step.
    std::u16string scratch[2];
    const char16_t* const s = text.data();
    const std::size_t n = text.size();
    std::size_t pending = 0;  // where the characters between phrases began
    for (std::size_t at = 0; at < n;) {
        if (!segmentation.mayStart(s[at])) {
            ++at;  // a unit that starts nothing, even half of a pair
            continue;
        }
        const std::u16string* value = nullptr;
        const std::size_t m = matchIn(segmentation, s + at, n - at, &value);
        if (m == 0) {
            at += charUnits(s + at, n - at);
            continue;
        }
        if (pending < at)
            convertSegment(s + pending, at - pending, nullptr, out, scratch);
        convertSegment(s + at, m, value, out, scratch);
        at += m;
        pending = at;
    }
    if (pending < n)
        convertSegment(s + pending, n - pending, nullptr, out, scratch);
}

namespace {

// One step over a segment: each longest phrase from the start on replaced by
// its value, onto to.
void applyStep(const PhraseConversion::Dict& step, const char16_t* s, std::size_t n, std::u16string& to)
{
    const char16_t* kept = s;  // the characters no phrase starts, copied at once
    for (std::size_t at = 0; at < n;) {
        if (!step.mayStart(s[at])) {
            ++at;
            continue;
        }
        const std::u16string* value = nullptr;
        if (const std::size_t m = matchIn(step, s + at, n - at, &value)) {
            to.append(kept, std::size_t(s + at - kept));
            to += *value;
            at += m;
            kept = s + at;
        } else {
            at += charUnits(s + at, n - at);
        }
    }
    to.append(kept, std::size_t(s + n - kept));
}

}  // namespace

void PhraseConversion::convertSegment(const char16_t* s, std::size_t n, const std::u16string* phrase,
                                      std::u16string& out, std::u16string (&scratch)[2]) const
{
    // Each step over the segment alone: a phrase never spans two.
    std::size_t k = 0;
    if (firstStepFollowsSegmentation) {
        if (phrase) {
            s = phrase->data();
            n = phrase->size();
        } else {
            scratch[0].clear();
            applyStep(firstStepRest, s, n, scratch[0]);
            s = scratch[0].data();
            n = scratch[0].size();
        }
        k = 1;
    }
    if (k == chain.size()) {
        out.append(s, n);
        return;
    }
    for (; k < chain.size(); ++k) {
        std::u16string& to = k + 1 == chain.size() ? out : scratch[k % 2];
        if (&to != &out)
            to.clear();
        applyStep(chain[k], s, n, to);
        s = to.data();
        n = to.size();
    }
}
