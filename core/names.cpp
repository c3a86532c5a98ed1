#include "names.h"

#include <algorithm>

namespace {

constexpr long kTitleBytes = 10;

// Position (1-based) of the last folder separator, -1 when there is none.
// The search steps over two-byte characters, so a trail byte equal to '\'
// is no separator.
long lastSeparator(std::string_view path)
{
    return std::max(findTextReverse(path, "\\"), findTextReverse(path, "/"));
}

// The file name in a path: what follows the last separator. A path that ends
// in separators names the folder before them.
std::string_view fileNameOf(std::string_view path)
{
    long k = lastSeparator(path);
    while (k > 0 && std::size_t(k) == path.size()) {
        path = path.substr(0, path.size() - 1);
        k = lastSeparator(path);
    }
    return k < 0 ? path : path.substr(std::size_t(k));
}

// The name less its extension: the last '.' and what follows, when that '.'
// is not the name's first byte. A name that would leave nothing stays whole.
std::string_view stemOf(std::string_view name)
{
    const long dot = findTextReverse(name, ".");
    return dot > 1 ? name.substr(0, std::size_t(dot - 1)) : name;
}

}  // namespace

Text titleFromPath(std::string_view path)
{
    const Text title = cutToWholeChars(stemOf(fileNameOf(path)), kTitleBytes);
    return title.empty() ? cutToWholeChars(path, kTitleBytes) : title;  // a path of separators only
}

Text defaultFileName(std::string_view content, std::string_view selectedText)
{
    Text name;
    if (!selectedText.empty()) {
        name = Text(selectedText);
    } else {
        // The first line that is not empty; stop there instead of splitting
        // the whole text.
        long start = 1;
        const long n = textLength(content);
        while (start <= n) {
            const long brk = findText(content, "\r\n", start);
            const long end = brk < 0 ? n + 1 : brk;
            if (end > start) {
                name = Text(content.substr(std::size_t(start - 1), std::size_t(end - start)));
                break;
            }
            if (brk < 0)
                break;
            start = brk + 2;
        }
    }
    for (const NameCharReplacement& r : replacedNameChars)
        name = replaceText(name, r.from, r.to);
    return name;
}

Text titleForSave(std::string_view proposal, std::string_view fileName)
{
    if (!proposal.empty())
        return cutToWholeChars(proposal, kTitleBytes);
    if (lastSeparator(fileName) < 0)
        return {};  // nothing was chosen
    return cutToWholeChars(stemOf(fileNameOf(fileName)), kTitleBytes);
}
