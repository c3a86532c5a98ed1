// Names made from paths and texts: tab titles are at most 10 bytes of whole
// characters and empty only when there is nothing to name; a proposed file
// name holds none of the characters a file name cannot hold, nor a line
// break unless the selection had one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "common.h"
#include "names.h"

using fuzz::Char;
using fuzz::Exact;

namespace {

bool isSeparator(const Char& c, std::string_view t) { return c.len == 1 && (t[c.at] == '/' || t[c.at] == '\\'); }

// t is a run of whole characters of `in` starting at byte `from`, ending at a
// character boundary of `in` or at its end.
bool isWholeCharsOf(std::string_view t, std::string_view in, std::size_t from)
{
    return in.substr(from, t.size()) == t && fuzz::isBoundary(in, from)
           && (from + t.size() == in.size() || fuzz::isBoundary(in, from + t.size()));
}

// The name in a path by the character walk: after the last separator, a
// path ending in separators naming the folder before them.
std::pair<std::size_t, std::size_t> nameOf(std::string_view path)
{
    const std::vector<Char> cs = fuzz::charsOf(path);
    std::size_t e = cs.size();
    while (e > 0 && isSeparator(cs[e - 1], path))
        --e;
    std::size_t b = e;
    while (b > 0 && !isSeparator(cs[b - 1], path))
        --b;
    if (e == 0)
        return {0, 0};
    return {cs[b].at, cs[e - 1].at + cs[e - 1].len};
}

// Without the last '.' and what follows, unless that '.' starts the name.
std::string_view stemOf(std::string_view name)
{
    std::size_t dot = std::string_view::npos;
    for (const Char& c : fuzz::charsOf(name))
        if (c.len == 1 && !c.lone && name[c.at] == '.')
            dot = c.at;
    return dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
}

void checkTitleFromPath(std::string_view path)
{
    const Text title = titleFromPath(path);
    FUZZ_CHECK(title.size() <= 10);
    FUZZ_CHECK(title.empty() == path.empty());

    const auto [b, e] = nameOf(path);
    if (b == e) {
        // Separators only: the path itself, cut.
        FUZZ_CHECK(isWholeCharsOf(title, path, 0));
        FUZZ_CHECK(title.size() == std::min<std::size_t>(path.size(), 10));
        return;
    }
    const std::string_view stem = stemOf(path.substr(b, e - b));
    FUZZ_CHECK(isWholeCharsOf(title, path, b));
    FUZZ_CHECK(stem.substr(0, title.size()) == title);
    FUZZ_CHECK(title.size() == stem.size() || title.size() >= 9);  // cut only to fit
    for (const Char& c : fuzz::charsOf(title))
        FUZZ_CHECK(!isSeparator(c, title));
}

void checkTitleForSave(std::string_view proposal, std::string_view fileName)
{
    const Text title = titleForSave(proposal, fileName);
    if (!proposal.empty()) {
        FUZZ_CHECK(!title.empty() && title.size() <= 10);
        FUZZ_CHECK(isWholeCharsOf(title, proposal, 0));
        FUZZ_CHECK(title.size() == proposal.size() || title.size() >= 9);
        return;
    }
    const auto [b, e] = nameOf(fileName);
    bool anySeparator = false;
    for (const Char& c : fuzz::charsOf(fileName))
        anySeparator |= isSeparator(c, fileName);
    if (!anySeparator) {
        FUZZ_CHECK(title.empty());
        return;
    }
    // The chosen file's name less its extension, cut like every title.
    const std::string_view stem = stemOf(fileName.substr(b, e - b));
    FUZZ_CHECK(title.size() <= 10);
    FUZZ_CHECK(stem.substr(0, title.size()) == title);
    FUZZ_CHECK(title.size() == stem.size() || title.size() >= 9);
    if (b < e)
        FUZZ_CHECK(isWholeCharsOf(title, fileName, b));
}

constexpr std::string_view kForbidden = "\":+|()<>\\/?*;";

void checkDefaultFileName(std::string_view content, std::string_view selected)
{
    std::string_view proposal = selected;
    // Without a selection: the first line holding a byte, by a byte walk in
    // which every LF ends a line and takes a CR just before it along.
    std::string firstLine;
    if (selected.empty()) {
        std::string line;
        for (std::size_t k = 0; k <= content.size() && firstLine.empty(); ++k) {
            if (k < content.size() && content[k] != '\n') {
                line += content[k];
                continue;
            }
            if (k < content.size() && !line.empty() && line.back() == '\r')
                line.pop_back();
            firstLine = line;
            line.clear();
        }
        proposal = firstLine;
    }

    std::string want;
    for (const Char& c : fuzz::charsOf(proposal)) {
        const char x = proposal[c.at];
        if (c.len == 1 && !c.lone && kForbidden.find(x) != std::string_view::npos) {
            want += '\xA3';
            want += char(static_cast<unsigned char>(x) + 0x80);
        } else {
            want.append(proposal.substr(c.at, c.len));
        }
    }
    const Text name = defaultFileName(content, selected);
    FUZZ_CHECK(name == want);
    FUZZ_CHECK(name.empty() == proposal.empty());
    if (selected.empty())
        FUZZ_CHECK(name.find('\n') == std::string::npos);
    for (const Char& c : fuzz::charsOf(name))
        FUZZ_CHECK(c.len != 1 || c.lone || kForbidden.find(name[c.at]) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    checkTitleFromPath(Exact(all));

    FuzzedDataProvider fdp(data, size);
    const std::string first = fdp.ConsumeBool() ? fdp.ConsumeRandomLengthString(24) : std::string();
    const std::string rest = fdp.ConsumeRemainingBytesAsString();
    checkTitleForSave(Exact(first), Exact(rest));
    checkDefaultFileName(Exact(rest), Exact(first));
    return 0;
}
