#include "app/platform/FileEntries.h"
#include "app/platform/windows/FinalPaths.h"
#include "app/platform/windows/WindowsText.h"

#include <string>
#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

        /** The errors with which the system says that nothing is at a path (the ones the
            system's own C++ library takes so). */
        bool meansMissing (DWORD error)
        {
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE;
        }

        /** The reparse point's tag, read from the reparse point itself; 0 when it cannot be
            read. (Wine answers 0 for the Unix links it shows as reparse points.) */
        DWORD reparseTagOf (const std::filesystem::path& path)
        {
            const auto handle = ::CreateFileW (path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);

            if (handle == INVALID_HANDLE_VALUE)
                return 0;

            FILE_ATTRIBUTE_TAG_INFO info {};
            const bool read = ::GetFileInformationByHandleEx (handle, FileAttributeTagInfo, &info, sizeof (info)) != 0;
            ::CloseHandle (handle);

            return read && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
        }

        /** The final path name of what the path leads to, every link followed; empty with
            the error set when it cannot be opened. */
        std::wstring finalPathOf (const std::filesystem::path& path, DWORD& error)
        {
            const auto handle = ::CreateFileW (path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

            if (handle == INVALID_HANDLE_VALUE)
            {
                error = ::GetLastError();
                return {};
            }

            auto name = windows::finalPathOf (handle);

            if (name.empty())
                error = ::GetLastError();

            ::CloseHandle (handle);
            return name;
        }

        /** A final path name in the form the rest of the studio uses: "\\?\C:\x" as
            "C:\x", "\\?\UNC\host\share" as "\\host\share". */
        std::wstring withoutLongPathPrefix (std::wstring name)
        {
            if (name.starts_with (L"\\\\?\\UNC\\"))
                return L"\\" + name.substr (7);

            if (name.size() >= 6 && name.starts_with (L"\\\\?\\") && name[5] == L':')
                return name.substr (4);

            return name;
        }
    } // namespace

    EntryKind entryKind (const std::filesystem::path& path, std::error_code& error) noexcept
    {
        error.clear();

        const auto attributes = ::GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            if (const auto code = ::GetLastError(); ! meansMissing (code))
                error = windows::errorCodeOf (code);

            return EntryKind::missing;
        }

        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        {
            // A reparse point of a kind that cannot be told is taken for a link: it may
            // lead anywhere.
            const auto tag = reparseTagOf (path);

            if (tag == 0 || IsReparseTagNameSurrogate (tag))
                return EntryKind::link;
        }

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EntryKind::folder;

        return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other : EntryKind::file;
    }

    std::filesystem::path weaklyCanonical (const std::filesystem::path& path)
    {
        auto existing = std::filesystem::absolute (path).lexically_normal();
        std::filesystem::path rest;

        // The longest part that exists is resolved by the system, which follows every
        // link on it; what lies beyond it cannot hold a link.
        for (;;)
        {
            DWORD error = 0;

            if (const auto resolved = finalPathOf (existing, error); ! resolved.empty())
            {
                // Joining an empty rest would leave a trailing separator, which names a
                // folder: a file's path would no longer open.
                std::filesystem::path whole (withoutLongPathPrefix (resolved));
                return (rest.empty() ? whole : whole / rest).lexically_normal();
            }

            if (! meansMissing (error))
                throw std::filesystem::filesystem_error ("weakly canonical", path, windows::errorCodeOf (error));

            if (! existing.has_relative_path())
                return (existing / rest).lexically_normal();

            rest = rest.empty() ? existing.filename() : existing.filename() / rest;
            existing = existing.parent_path();
        }
    }

    bool removeEntry (const std::filesystem::path& path, std::error_code& error) noexcept
    {
        error.clear();

        const auto attributes = ::GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            if (const auto code = ::GetLastError(); ! meansMissing (code))
            {
                error = windows::errorCodeOf (code);
                return false;
            }

            return true;
        }

        // A junction or a directory link is removed as a folder, which removes the link
        // and leaves its target alone.
        const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW (path.c_str()) != 0
                                                                          : ::DeleteFileW (path.c_str()) != 0;

        if (! removed)
            error = windows::lastError();

        return removed;
    }
} // namespace kalvor::studio::platform
