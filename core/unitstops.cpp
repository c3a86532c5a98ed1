#include "unitstops.h"

namespace unitstops {

std::u16string decode(std::string_view bytes, std::size_t at, const UnitStops& stops, bool editorBreaks)
{
    if (stops.empty())
        return codec::decode(stops.codePage(), bytes, editorBreaks);
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = stops.room(at + i, bytes.size() - i);
        out += codec::decode(stops.codePage(), bytes.substr(i, n), editorBreaks);
        i += n;
    }
    return out;
}

bool joins(std::string_view before, std::string_view after, std::size_t at, const UnitStops& stops)
{
    if (before.empty() || after.empty() || !mayJoinAfter(before))
        return false;
    std::string window(before);
    window.append(after.substr(0, codec::kMaxCharBytes - 1));
    // Only the last few characters of before can reach past its end.
    std::size_t i = 0;
    if (const std::size_t sync = lastSyncPoint(before); sync != std::string_view::npos)
        i = sync;
    while (i < before.size()) {
        // A character may read at most to the end of before across a seam
        // there is none at before's end: that is the question.
        const std::size_t room = std::min(stops.room(at + i, window.size() - i), window.size() - i);
        i += codec::decodeOne(stops.codePage(), window.data() + i, room).length;
    }
    return i > before.size();
}

bool mayJoinAfter(std::string_view bytes)
{
    const std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), codec::kMaxCharBytes - 1));
    return (!tail.empty() && tail.back() == '\r') ||
           std::any_of(tail.begin(), tail.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::size_t lastSyncPoint(std::string_view bytes)
{
    const std::size_t low = bytes.size() > kScan ? bytes.size() - kScan : 0;
    for (std::size_t i = bytes.size(); i > low; --i) {
        const auto b = static_cast<unsigned char>(bytes[i - 1]);
        if ((b < 0x30 || (b >= 0x3A && b < 0x40)) && b != '\r')
            return i;
    }
    return std::string_view::npos;
}

}  // namespace unitstops
