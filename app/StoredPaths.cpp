#include "app/StoredPaths.h"

#include <algorithm>
#include <string>

namespace kitdocument
{
    std::filesystem::path pathFromStoredText (std::string_view text)
    {
        std::string generic (text);
        std::replace (generic.begin(), generic.end(), '\\', '/');
        return std::filesystem::path (std::move (generic));
    }

    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder)
    {
        auto path = pathFromStoredText (text);
        return path.is_absolute() ? path : folder / path;
    }
} // namespace kitdocument
