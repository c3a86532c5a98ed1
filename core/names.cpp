#include "names.h"

#include "lines.h"

#include <algorithm>

namespace {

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
    return dot > 1 ? name.substr(0, offsetOf(dot)) : name;
}

}  // namespace

Text cutTitle(std::string_view t) { return cutToWholeChars(t, kTitleBytes); }

Text titleFromPath(std::string_view path)
{
    const Text title = cutTitle(stemOf(fileNameOf(path)));
    return title.empty() ? cutTitle(path) : title;  // a path of separators only
}

Text defaultFileName(std::string_view content, std::string_view selectedText)
{
    Text name(selectedText.empty() ? firstNonEmptyLine(content) : selectedText);
    for (const NameCharReplacement& r : replacedNameChars)
        name = replaceText(name, r.from, r.to);
    return name;
}

Text titleForSave(std::string_view proposal, std::string_view fileName)
{
    if (!proposal.empty())
        return cutTitle(proposal);
    if (lastSeparator(fileName) < 0)
        return {};  // nothing was chosen
    return cutTitle(stemOf(fileNameOf(fileName)));
}
