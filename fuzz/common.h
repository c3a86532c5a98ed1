#pragma once
// Shared by the fuzz targets: exact-size copies, so that a read past the end
// of a text is caught by the address sanitizer, a plain character walk to
// compare the block-wise scans with, and a check that stops with a message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

namespace fuzz {

// A heap copy of exactly s.size() bytes, no terminator after it.
class Exact {
public:
    explicit Exact(std::string_view s) : buf_(new char[s.size() ? s.size() : 1]), n_(s.size())
    {
        if (n_)
            std::memcpy(buf_.get(), s.data(), n_);
    }
    std::string_view view() const { return std::string_view(buf_.get(), n_); }
    operator std::string_view() const { return view(); }

private:
    std::unique_ptr<char[]> buf_;
    std::size_t n_;
};

inline bool isHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// One character of a text: its first byte and its length (1 or 2). A lead
// byte as the last byte is reported with length 1 and lone set.
struct Char {
    std::size_t at;
    std::size_t len;
    bool lone;
};

inline std::vector<Char> charsOf(std::string_view t)
{
    std::vector<Char> out;
    for (std::size_t i = 0; i < t.size();) {
        if (isHigh(t[i])) {
            if (i + 1 == t.size()) {
                out.push_back({i, 1, true});
                break;
            }
            out.push_back({i, 2, false});
            i += 2;
        } else {
            out.push_back({i, 1, false});
            ++i;
        }
    }
    return out;
}

// Whether a character starts at byte p (p == size counts).
inline bool isBoundary(std::string_view t, std::size_t p)
{
    std::size_t i = 0;
    while (i < p)
        i += isHigh(t[i]) ? 2 : 1;
    return i == p;
}

}  // namespace fuzz
