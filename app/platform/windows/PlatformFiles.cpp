#include "app/platform/PlatformFiles.h"
#include "app/platform/windows/WindowsText.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        /** The final path of an open file or folder, without the "\\?\" the system puts
            before it ("\\?\UNC\server" becomes "\\server"). */
        std::filesystem::path finalPathOf (HANDLE handle, const std::filesystem::path& opened)
        {
            std::wstring buffer (MAX_PATH, L'\0');

            for (;;)
            {
                const auto length = ::GetFinalPathNameByHandleW (handle, buffer.data(), static_cast<DWORD> (buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);

                if (length == 0)
                    throw std::filesystem::filesystem_error ("weakly canonical path", opened, windows::lastError());

                if (length < buffer.size())
                {
                    buffer.resize (length);
                    break;
                }

                buffer.resize (length);
            }

            if (buffer.rfind (L"\\\\?\\UNC\\", 0) == 0)
                return L"\\\\" + buffer.substr (8);

            if (buffer.rfind (L"\\\\?\\", 0) == 0)
                return buffer.substr (4);

            return buffer;
        }
    } // namespace

    std::filesystem::path weaklyCanonicalPath (const std::filesystem::path& path)
    {
        // The system takes dot components out of a path before it looks at the disk.
        const auto full = std::filesystem::absolute (path).lexically_normal();
        auto existing = full;
        std::filesystem::path rest;

        for (;;)
        {
            // No rights asked: a folder opens too, and so does a file another program holds.
            const auto handle = ::CreateFileW (existing.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

            if (handle != INVALID_HANDLE_VALUE)
            {
                std::filesystem::path resolved;

                try
                {
                    resolved = finalPathOf (handle, existing);
                }
                catch (...)
                {
                    ::CloseHandle (handle);
                    throw;
                }

                ::CloseHandle (handle);
                return rest.empty() ? resolved : resolved / rest;
            }

            if (const auto error = windows::lastError(); error != std::errc::no_such_file_or_directory)
                throw std::filesystem::filesystem_error ("weakly canonical path", existing, error);

            // Nothing of the path exists, not even its drive: it stays as it was written.
            if (! existing.has_relative_path())
                return full;

            rest = rest.empty() ? existing.filename() : existing.filename() / rest;
            existing = existing.parent_path();
        }
    }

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
        WIN32_FILE_ATTRIBUTE_DATA data {};

        return ::GetFileAttributesExW (path.c_str(), GetFileExInfoStandard, &data)
               && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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
