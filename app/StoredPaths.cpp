#include "app/StoredPaths.h"

#include "app/Utf8Text.h"

#include <algorithm>
#include <string>

namespace kitdocument
{
    std::filesystem::path pathFromStoredText (std::string_view text)
    {
        std::string generic (text);
        std::replace (generic.begin(), generic.end(), '\\', '/');
        return kalvor::studio::pathFromUtf8 (generic);
    }

    std::string storedPathText (const std::filesystem::path& path)
    {
        const auto text = path.generic_u8string();
        return std::string (text.begin(), text.end());
    }

    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder)
    {
        auto path = pathFromStoredText (text);
        return path.is_absolute() ? path : folder / path;
    }
} // namespace kitdocument
