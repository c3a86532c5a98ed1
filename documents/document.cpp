#include "document.h"

void Document::load(std::string_view bytes)
{
    text.load(bytes);
    breaks = lineBreakOf(bytes);
}

FileResult Document::save(const Text& path, const ProgressFn& progress) const
{
    return writeFileChecked(path, fileBytes(), progress);
}
