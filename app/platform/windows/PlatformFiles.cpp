#include "app/platform/PlatformFiles.h"
#include "app/platform/FileEntries.h"
#include "app/platform/windows/FinalPaths.h"
#include "app/platform/windows/WindowsText.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace kalvor::studio::platform
{
    namespace
    {
        /** MoveFileExW, tried a few times more, 100 ms apart, while it fails because a file
            is held: a virus scanner or the search indexer opens new files for a moment. */
        bool moveRetryingBriefHolds (const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) noexcept
        {
            constexpr int attempts = 5;

            for (int attempt = 1;; ++attempt)
            {
                if (::MoveFileExW (from.c_str(), to.c_str(), flags))
                    return true;

                const auto error = ::GetLastError();

                if (attempt == attempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION))
                {
                    ::SetLastError (error);
                    return false;
                }

                ::Sleep (100);
            }
        }

        /** One handle of a process (PROCESS_HANDLE_TABLE_ENTRY_INFO). */
        struct ProcessHandleEntry
        {
            HANDLE handle;
            ULONG_PTR handleCount;
            ULONG_PTR pointerCount;
            ULONG grantedAccess;
            ULONG objectTypeIndex;
            ULONG handleAttributes;
            ULONG reserved;
        };

        /** The handles of a process (PROCESS_HANDLE_SNAPSHOT_INFORMATION). */
        struct ProcessHandleSnapshot
        {
            ULONG_PTR count;
            ULONG_PTR reserved;
            ProcessHandleEntry entries[1];
        };

        constexpr auto processHandleInformation = static_cast<PROCESSINFOCLASS> (51);
        constexpr auto statusInfoLengthMismatch = static_cast<NTSTATUS> (0xC0000004L);

        /** This process's handles as the system lists them (Windows 8 and later); nothing
            when the system cannot list them. */
        std::optional<std::vector<HANDLE>> listedProcessHandles()
        {
            std::vector<std::byte> buffer (64 * 1024);
            NTSTATUS status = statusInfoLengthMismatch;

            // The table grows while it is read: grow the buffer until it fits.
            while (buffer.size() <= (std::size_t (1) << 28))
            {
                ULONG needed = 0;
                status = ::NtQueryInformationProcess (::GetCurrentProcess(), processHandleInformation, buffer.data(), static_cast<ULONG> (buffer.size()), &needed);

                if (status != statusInfoLengthMismatch)
                    break;

                buffer.resize (std::max<std::size_t> (buffer.size() * 2, std::size_t (needed) + 4096));
            }

            if (! NT_SUCCESS (status))
                return std::nullopt;

            const auto* snapshot = reinterpret_cast<const ProcessHandleSnapshot*> (buffer.data());
            std::vector<HANDLE> handles;
            handles.reserve (snapshot->count);

            for (ULONG_PTR i = 0; i < snapshot->count; ++i)
                handles.push_back (snapshot->entries[i].handle);

            return handles;
        }

        /** This process's handles found by asking each handle value in turn. Handle values
            are multiples of four, and a new handle takes the lowest free one, so the table
            is dense from the bottom: the search ends after a long run of free values. */
        std::vector<HANDLE> probedProcessHandles()
        {
            constexpr ULONG_PTR endingRun = 1024;
            std::vector<HANDLE> handles;
            ULONG_PTR freeInARow = 0;

            for (ULONG_PTR value = 4; freeInARow < endingRun; value += 4)
            {
                DWORD flags = 0;

                if (::GetHandleInformation (reinterpret_cast<HANDLE> (value), &flags))
                {
                    handles.push_back (reinterpret_cast<HANDLE> (value));
                    freeInARow = 0;
                }
                else
                {
                    ++freeInARow;
                }
            }

            return handles;
        }

        /** The handles of this process. Only this process's own table is read: the table of
            the whole system (SystemExtendedHandleInformation) costs a walk of every process's
            handles, and Wine's server crashes on it when a process is starting at that
            moment, ending every program of the session. Wine does not list a process's
            handles, so there they are probed. */
        std::vector<HANDLE> processHandles()
        {
            if (auto listed = listedProcessHandles())
                return std::move (*listed);

            return probedProcessHandles();
        }

        /** What Windows refuses anyway; checked here too, so that Wine refuses it as well. */
        void refuseFolderWithOpenEntries (const std::filesystem::path& from)
        {
            const auto attributes = ::GetFileAttributesW (from.c_str());

            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                return;

            if (const auto open = openEntriesInside (from); ! open.empty())
                throw std::filesystem::filesystem_error ("rename of a folder with an entry open inside", from, open.front(), std::make_error_code (std::errc::device_or_resource_busy));
        }
    } // namespace

    std::vector<std::filesystem::path> openEntriesInside (const std::filesystem::path& folder)
    {
        const auto folderHandle = ::CreateFileW (folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (folderHandle == INVALID_HANDLE_VALUE)
            return {};

        // The folder's name as the system gives it, so that its handles' names start with it.
        const auto prefix = windows::finalPathOf (folderHandle) + L"\\";
        ::CloseHandle (folderHandle);

        if (prefix.size() == 1)
            return {};

        std::vector<std::filesystem::path> open;

        for (auto* handle : processHandles())
        {
            // Only handles of files and folders on disks are asked their name: the question
            // can block on a pipe.
            if (::GetFileType (handle) != FILE_TYPE_DISK)
                continue;

            const auto path = windows::finalPathOf (handle);

            if (path.size() > prefix.size()
                && ::CompareStringOrdinal (path.data(), static_cast<int> (prefix.size()), prefix.data(), static_cast<int> (prefix.size()), TRUE) == CSTR_EQUAL)
                open.emplace_back (path);
        }

        return open;
    }

    void renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        refuseFolderWithOpenEntries (from);

        // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at the
        // target, an empty folder included.
        if (! moveRetryingBriefHolds (from, to, 0))
            throw std::filesystem::filesystem_error ("rename without replacing", from, to, windows::lastError());
    }

    bool renameReplacing (const std::filesystem::path& from, const std::filesystem::path& to) noexcept
    {
        // The move opens the file for deletion, which every other handle of it must share.
        return moveRetryingBriefHolds (from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
