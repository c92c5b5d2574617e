#include "app/platform/PlatformFiles.h"
#include "app/platform/FileEntries.h"
#include "app/platform/windows/WindowsText.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    void renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at the
        // target, an empty folder included.
        if (! ::MoveFileExW (from.c_str(), to.c_str(), 0))
            throw std::filesystem::filesystem_error ("rename without replacing", from, to, windows::lastError());
    }

    bool renameReplacing (const std::filesystem::path& from, const std::filesystem::path& to) noexcept
    {
        // The move opens the file for deletion, which every other handle of it must share.
        return ::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    bool entryExists (const std::filesystem::path& path) noexcept
    {
        // A link's own attributes: a dangling link exists too.
        return ::GetFileAttributesW (path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    bool isSymbolicLink (const std::filesystem::path& path) noexcept
    {
        std::error_code ignored;
        return entryKind (path, ignored) == EntryKind::link;
    }

    bool syncFile (const std::filesystem::path& file) noexcept
    {
        const auto handle = ::CreateFileW (file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        const bool flushed = ::FlushFileBuffers (handle) != 0;
        return ::CloseHandle (handle) != 0 && flushed;
    }

    bool syncFolder (const std::filesystem::path& folder) noexcept
    {
        // NTFS journals its folder entries, and Windows has no call that flushes a folder:
        // a rename is as durable as the file system makes it. Only check that it is there.
        const auto attributes = ::GetFileAttributesW (folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
} // namespace kalvor::studio::platform
