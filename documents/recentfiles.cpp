#include "recentfiles.h"

#include "fileops.h"
#include "statefolder.h"

#include <algorithm>

RecentFiles::RecentFiles(Text file) : file(std::move(file))
{
    if (this->file.empty())
        return;
    const ReadResult r = readFileChecked(this->file, {}, 1 << 20);
    if (!r.ok)
        return;
    std::size_t from = 0;
    while (from < r.bytes.size() && list.size() < kMax) {
        std::size_t to = r.bytes.find('\n', from);
        if (to == Text::npos)
            to = r.bytes.size();
        const Text path = r.bytes.substr(from, to - from);
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
        from = to + 1;
    }
}

void RecentFiles::add(const Text& path)
{
    // A name with a line break or a zero byte cannot be kept a line each.
    if (path.empty() || path.find_first_of(std::string_view("\n\0", 2)) != Text::npos)
        return;
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kMax)
        list.resize(kMax);
    keep();
}

void RecentFiles::clear()
{
    list.clear();
    keep();
}

// A list that cannot be kept is only missed at the next start: no message.
void RecentFiles::keep() const
{
    if (file.empty())
        return;
    const std::size_t slash = file.find_last_of('/');
    if (slash != Text::npos && !makePrivateFolder(file.substr(0, slash)).ok)
        return;
    Text bytes;
    for (const Text& p : list)
        bytes += p + "\n";
    writePrivateFileChecked(file, bytes);
}
