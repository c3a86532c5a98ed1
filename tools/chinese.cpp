#include "chinese.h"

#include "codec.h"
#include "dialogs.h"
#include "editor.h"
#include "phraseconversion.h"
#include "qtext.h"

#include <QSettings>
#include <QString>

#include <opencc.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <mutex>

namespace {

const char* configOf(ChineseDirection direction, ChineseRegion region)
{
    if (region == ChineseRegion::HongKong)
        return direction == ChineseDirection::ToTraditional ? "s2hk.json" : "hk2s.json";
    return direction == ChineseDirection::ToTraditional ? "s2twp.json" : "tw2sp.json";
}

// A converter per configuration, loaded once (reading the dictionaries takes
// a while) and kept until the program ends: our own over the library's
// dictionaries, or the library's where those cannot be read.
struct Converter {
    std::unique_ptr<PhraseConversion> own;
    opencc_t handle = reinterpret_cast<opencc_t>(-1);
    std::string error;
    Converter() = default;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (handle != reinterpret_cast<opencc_t>(-1))
            opencc_close(handle);
    }
    bool usable() const { return own || handle != reinterpret_cast<opencc_t>(-1); }
};

const Converter& converterFor(const char* config)
{
    static std::mutex mutex;
    static std::map<std::string, Converter> converters;
    const std::lock_guard lock(mutex);
    auto [it, added] = converters.try_emplace(config);
    if (added) {
        std::string whyNot;
        it->second.own = PhraseConversion::load(std::string(QIRUN_OPENCC_DATA) + "/" + config, whyNot);
        if (!it->second.own) {
            it->second.handle = opencc_open(config);
            if (it->second.handle == reinterpret_cast<opencc_t>(-1))
                it->second.error = opencc_error() ? opencc_error() : "";
        }
    }
    return it->second;
}

// Decoded to UTF-16 a block at a time, converted and encoded onto out: a
// byte that is no character travels as its placeholder, a private-use
// character no dictionary holds, and comes back as the very byte. Blocks
// end after a line feed, as the parts of convertOnEveryCore do, so that
// their buffers stay small and in the cache whatever the text's size.
void convertPiece(const PhraseConversion& conversion, std::string_view bytes, Text& out)
{
    constexpr std::size_t kBlock = std::size_t(64) << 10;
    std::u16string decoded, converted;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t cut = bytes.size() - from > kBlock ? bytes.find('\n', from + kBlock) : std::string_view::npos;
        const std::string_view block = bytes.substr(from, cut == std::string_view::npos ? cut : cut + 1 - from);
        from += block.size();
        if (decoded.size() < block.size())
            decoded.resize(block.size());
        const std::size_t units = codec::decodeInto(block, decoded.data());
        converted.clear();
        conversion.convertAppend(std::u16string_view(decoded.data(), units), converted);
        codec::encodeAppend(converted, out);
    }
}

// A large text in parts cut after line feeds, each decoded, converted and
// encoded on a core of its own: a line feed is never part of a GB18030
// character and no phrase holds one, so the parts give what the whole would.
Text convertOnEveryCore(const PhraseConversion& conversion, std::string_view bytes)
{
    constexpr std::size_t kLeast = std::size_t(1) << 20;
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // Room for the whole text at once: the conversion rarely makes it longer.
    Text out;
    out.reserve(bytes.size() + bytes.size() / 8);
    if (cores == 1 || bytes.size() < 2 * kLeast) {
        convertPiece(conversion, bytes, out);
        return out;
    }
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (unsigned k = 1; k < cores; ++k) {
        const std::size_t cut = bytes.find('\n', std::max(from, bytes.size() * k / cores));
        if (cut == std::string_view::npos)
            break;
        parts.push_back(bytes.substr(from, cut + 1 - from));
        from = cut + 1;
    }
    parts.push_back(bytes.substr(from));
    std::vector<std::future<Text>> rest;
    for (std::size_t k = 1; k < parts.size(); ++k)
        rest.push_back(std::async(std::launch::async, [&conversion, part = parts[k]] {
            Text t;
            t.reserve(part.size() + part.size() / 8);
            convertPiece(conversion, part, t);
            return t;
        }));
    convertPiece(conversion, parts[0], out);
    for (auto& r : rest)
        out += r.get();
    return out;
}

}  // namespace

ChineseConversion convertChinese(std::string_view bytes, ChineseDirection direction, ChineseRegion region)
{
    const Converter& c = converterFor(configOf(direction, region));
    if (!c.usable())
        return {Result::failure(textFromUtf8("无法载入简繁转换数据（") + codec::fromUtf8(configOf(direction, region)) +
                                textFromUtf8("）：") + codec::fromUtf8(c.error)),
                {}};
    if (c.own)
        return {Result::success(), convertOnEveryCore(*c.own, bytes)};
    // The library's converter reads UTF-8.
    const QByteArray utf8 = QString::fromStdU16String(codec::decode(bytes)).toUtf8();
    char* converted = opencc_convert_utf8(c.handle, utf8.constData(), std::size_t(utf8.size()));
    if (!converted)
        return {Result::failure(textFromUtf8("简繁转换失败：") + codec::fromUtf8(opencc_error() ? opencc_error() : "")),
                {}};
    Text out = codec::encode(QString::fromUtf8(converted).toStdU16String());
    opencc_convert_utf8_free(converted);
    return {Result::success(), std::move(out)};
}

namespace {

const QString kRegionKey = QStringLiteral("chinese/region");

QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("qirun-notepad"), QStringLiteral("qirun-notepad")); }

void convertCommand(Editor& e, Dialogs& dialogs, ChineseDirection direction)
{
    const bool selection = e.hasSelection();
    const Converter& c = converterFor(configOf(direction, chosenChineseRegion()));
    if (c.own) {
        // A long text a part at a time, parts side by side (each ends after
        // a line feed, which no phrase holds).
        const PartRewrite rewrite(
            [&conversion = *c.own](std::string_view in, bool, std::string& out) {
                convertPiece(conversion, in, out);
                return in.size();
            },
            true);
        if (selection)
            e.rewriteSelectionInParts(rewrite);
        else
            e.rewriteContentInParts(rewrite);
        return;
    }
    const ChineseConversion r = convertChinese(e.asText(selection ? e.selectedBytes() : e.contentBytes()), direction,
                                               chosenChineseRegion());
    if (!r.ok) {
        dialogs.message(r.reason);
        return;
    }
    if (selection)
        e.rewriteSelection(e.heldBytes(r.text));
    else
        e.rewriteContent(e.heldBytes(r.text));
}

}  // namespace

ChineseRegion chosenChineseRegion()
{
    return userSettings().value(kRegionKey).toString() == QStringLiteral("hk") ? ChineseRegion::HongKong
                                                                                : ChineseRegion::Taiwan;
}

void chooseChineseRegion(ChineseRegion region)
{
    QSettings s = userSettings();
    s.setValue(kRegionKey, region == ChineseRegion::HongKong ? QStringLiteral("hk") : QStringLiteral("tw"));
}

void toTraditionalCommand(Editor& e, Dialogs& dialogs) { convertCommand(e, dialogs, ChineseDirection::ToTraditional); }
void toSimplifiedCommand(Editor& e, Dialogs& dialogs) { convertCommand(e, dialogs, ChineseDirection::ToSimplified); }
