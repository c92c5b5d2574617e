#include "app/platform/PlatformFiles.h"
#include "app/platform/FileEntries.h"
#include "app/platform/windows/FinalPaths.h"
#include "app/platform/windows/WindowsText.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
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

        /** One handle of the system's handle table (SYSTEM_HANDLE_TABLE_ENTRY_INFO_EX). */
        struct HandleEntry
        {
            void* object;
            ULONG_PTR processId;
            ULONG_PTR handle;
            ULONG grantedAccess;
            USHORT creatorBackTraceIndex;
            USHORT objectTypeIndex;
            ULONG handleAttributes;
            ULONG reserved;
        };

        /** The system's handle table (SYSTEM_HANDLE_INFORMATION_EX). */
        struct HandleTable
        {
            ULONG_PTR count;
            ULONG_PTR reserved;
            HandleEntry entries[1];
        };

        constexpr auto systemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS> (64);
        constexpr auto statusInfoLengthMismatch = static_cast<NTSTATUS> (0xC0000004L);

        /** The handles of this process, from the handle table of the whole system. */
        std::vector<HANDLE> processHandles()
        {
            std::vector<std::byte> buffer (1 << 20);
            NTSTATUS status = statusInfoLengthMismatch;

            // The table grows while it is read: grow the buffer until it fits.
            while (buffer.size() <= (std::size_t (1) << 30))
            {
                ULONG needed = 0;
                status = ::NtQuerySystemInformation (systemExtendedHandleInformation, buffer.data(), static_cast<ULONG> (buffer.size()), &needed);

                if (status != statusInfoLengthMismatch)
                    break;

                buffer.resize (std::max<std::size_t> (buffer.size() * 2, std::size_t (needed) + 65536));
            }

            if (! NT_SUCCESS (status))
                return {};

            const auto* table = reinterpret_cast<const HandleTable*> (buffer.data());
            const auto self = static_cast<ULONG_PTR> (::GetCurrentProcessId());
            std::vector<HANDLE> handles;

            for (ULONG_PTR i = 0; i < table->count; ++i)
                if (table->entries[i].processId == self)
                    handles.push_back (reinterpret_cast<HANDLE> (table->entries[i].handle));

            return handles;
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
