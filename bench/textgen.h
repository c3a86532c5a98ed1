#pragma once
// The text the benchmarks work on: GB18030 bytes, the same for every run.
#include "text.h"
#include "textstore.h"

#include <map>
#include <utility>

#include <random>
#include <string>

// Lines of ASCII words, Chinese characters from the common range, Chinese
// punctuation and spaces, each about 60 bytes and ended by CR LF; without
// lineBreaks the same text runs on as one line.
inline Text makeText(std::size_t size, bool lineBreaks = true)
{
    std::mt19937 rng(42);
    Text t;
    t.reserve(size + 128);
    while (t.size() < size) {
        const std::size_t lineEnd = t.size() + 40 + rng() % 41;
        while (t.size() < lineEnd) {
            switch (rng() % 8) {
            case 0:
            case 1: {  // an ASCII word
                const int len = 2 + int(rng() % 7);
                for (int i = 0; i < len; ++i)
                    t += char((rng() % 3 == 0 ? 'A' : 'a') + rng() % 26);
                t += ' ';
                break;
            }
            case 2:
                t += std::to_string(rng() % 10000);
                break;
            case 3:
                t += rng() % 2 ? "\xA3\xAC" : "\xA1\xA3";  // ，。
                break;
            default: {  // a few Chinese characters
                const int len = 1 + int(rng() % 4);
                for (int i = 0; i < len; ++i) {
                    t += char(0xB0 + rng() % 0x48);
                    t += char(0xA1 + rng() % 0x5E);
                }
            }
            }
        }
        if (lineBreaks)
            t += "\r\n";
    }
    return t;
}

// One line of base64 (as data embedded in a file, or minified code has
// lines): no space, nowhere a line would rather break.
inline Text makeBase64(std::size_t size)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(42);
    Text t(size, '=');
    for (std::size_t i = 0; i + 2 < size; ++i)
        t[i] = digits[rng() % 64];
    return t;
}

// makeText's text, made once per size and form for all the cases that use it.
inline const Text& cachedText(std::size_t size, bool lineBreaks = true)
{
    static std::map<std::pair<std::size_t, bool>, Text> cache;
    auto it = cache.find({size, lineBreaks});
    if (it == cache.end())
        it = cache.emplace(std::pair{size, lineBreaks}, makeText(size, lineBreaks)).first;
    return it->second;
}

// A store that borrows the bytes, as it would keep the file reader's
// buffer: opening costs the index pass only.
inline TextStore borrowingStore(const std::string& t)
{
    return TextStore(ByteBuffer(t.data(), t.size(), [](const char*, std::size_t) {}));
}
