#include "app/platform/FileEntries.h"

// The throwing forms are the same on every system; the answers come from linux/ and
// windows/.
namespace kalvor::studio::platform
{
    EntryKind entryKind (const std::filesystem::path& path)
    {
        std::error_code error;
        const auto kind = entryKind (path, error);

        if (error)
            throw std::filesystem::filesystem_error ("entry kind", path, error);

        return kind;
    }
} // namespace kalvor::studio::platform
