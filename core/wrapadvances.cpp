#include "wrapadvances.h"

#include <algorithm>
#include <iterator>

namespace wrap {

// ASCII is most of most texts: asking the function for it byte by byte would
// cost more than the rest of the walk.
void AdvanceTable::fill()
{
    if (filled)
        return;
    filled = true;
    exact = tabStop == 0 || isExact(tabStop);
    for (char32_t c = 0; c < 128; ++c) {
        ascii[c] = advance(c);
        exact = exact && isExact(ascii[c]);
    }
    fillFit();
}

// Summing a line's advances meets the bytes that need more than an advance
// as NaN: the line break bytes, the zero byte, and a tab at tab stops.
void AdvanceTable::fillFit()
{
    std::copy(std::begin(ascii), std::end(ascii), std::begin(fitAscii));
    for (unsigned char b : {'\n', '\r', '\0'})
        fitAscii[b] = std::numeric_limits<double>::quiet_NaN();
    if (tabStop > 0)
        fitAscii[unsigned('\t')] = std::numeric_limits<double>::quiet_NaN();
    if (pairs)
        pairs->setAscii(fitAscii);
}

std::unique_ptr<AdvanceTable> AdvanceTable::copyForHelper()
{
    fill();
    auto table = std::make_unique<AdvanceTable>();
    table->filled = true;
    table->width = width;
    table->tabStop = tabStop;
    table->exact = exact;
    table->atOnce = atOnce;
    std::copy(std::begin(ascii), std::end(ascii), std::begin(table->ascii));
    std::copy(std::begin(fitAscii), std::end(fitAscii), std::begin(table->fitAscii));
    table->pairs = pairs ? std::make_unique<Pairs>(*pairs) : std::make_unique<Pairs>(table->fitAscii);
    table->codePoints = codePoints ? std::make_unique<CodePoints>(*codePoints) : std::make_unique<CodePoints>();
    return table;
}

}  // namespace wrap
