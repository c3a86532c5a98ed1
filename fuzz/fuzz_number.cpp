// Numbers in texts: textToNumber against a plain reading of the half-width
// text, never reading past its end; numberToText of any double in the
// shortest form with at most 13 significant digits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "text.h"

using fuzz::Exact;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the number at the start of an already half-width text; strtod
// (C locale) gives the value of what was read.
double readNumber(std::string_view h)
{
    std::size_t i = 0;
    while (i < h.size() && std::strchr(" \t\r\n\v\f", h[i]) && h[i])
        ++i;
    bool negative = false;
    if (i < h.size() && (h[i] == '+' || h[i] == '-'))
        negative = h[i++] == '-';
    std::string num;
    bool digits = false;
    while (i < h.size() && isDigit(h[i]))
        num += h[i++], digits = true;
    if (i < h.size() && h[i] == '.') {
        num += h[i++];
        while (i < h.size() && isDigit(h[i]))
            num += h[i++], digits = true;
    }
    if (!digits)
        return 0;
    if (i < h.size() && std::strchr("eEdD", h[i]) && h[i]) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < h.size() && (h[j] == '+' || h[j] == '-'))
            exponent += h[j++];
        bool expDigits = false;
        while (j < h.size() && isDigit(h[j]))
            exponent += h[j++], expDigits = true;
        if (expDigits)
            num += exponent;
    }
    const double v = std::strtod(num.c_str(), nullptr);
    return negative ? -v : v;
}

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkNumberToText(double x)
{
    const Text s = numberToText(x);
    if (!std::isfinite(x))
        return;
    FUZZ_CHECK(!s.empty());
    // Shape: -?d+(.d*[1-9])?(e[+-]ddd+)?
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    FUZZ_CHECK(negative == (x < 0));
    i += negative;
    std::string mantissaDigits;
    while (i < s.size() && isDigit(s[i]))
        mantissaDigits += s[i++];
    FUZZ_CHECK(!mantissaDigits.empty());
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < s.size() && isDigit(s[i]))
            mantissaDigits += s[i++];
        FUZZ_CHECK(i > fracStart && s[i - 1] != '0');  // no trailing zero, no bare point
    }
    const bool exponentForm = i < s.size();
    if (exponentForm) {
        FUZZ_CHECK(s[i] == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-'));
        FUZZ_CHECK(s.size() - (i + 2) >= 3);
        for (std::size_t k = i + 2; k < s.size(); ++k)
            FUZZ_CHECK(isDigit(s[k]));
    }
    const std::size_t firstNonZero = mantissaDigits.find_first_not_of('0');
    if (firstNonZero != std::string::npos) {
        const std::size_t lastNonZero = mantissaDigits.find_last_not_of('0');
        FUZZ_CHECK(lastNonZero - firstNonZero + 1 <= 13);
    }

    // The value is x rounded to 13 significant digits, and the form follows
    // the decimal exponent of that rounded value.
    char ref[64];
    std::snprintf(ref, sizeof ref, "%.12e", x);
    FUZZ_CHECK(sameDouble(std::strtod(s.c_str(), nullptr) + 0.0, std::strtod(ref, nullptr) + 0.0));
    if (x != 0) {
        const int exp10 = std::atoi(std::strchr(ref, 'e') + 1);
        FUZZ_CHECK(exponentForm == (exp10 < -4 || exp10 >= 13));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const double x = fdp.ConsumeFloatingPoint<double>();
    double raw = 0;
    if (fdp.remaining_bytes() >= sizeof raw) {
        // Any bit pattern too: subnormals, NaNs, infinities.
        const std::vector<uint8_t> bits = fdp.ConsumeBytes<uint8_t>(sizeof raw);
        std::memcpy(&raw, bits.data(), sizeof raw);
    }
    const std::string text = fdp.ConsumeRemainingBytesAsString();

    const Exact t(text);
    const double got = textToNumber(t);
    const double want = readNumber(toHalfWidth(t));
    if (!sameDouble(got, want)) {
        std::fprintf(stderr, "textToNumber gave %.17g, expected %.17g\n", got, want);
        FUZZ_CHECK(sameDouble(got, want));
    }
    checkNumberToText(x);
    checkNumberToText(raw);
    return 0;
}
