#include "app/platform/EntryLock.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        HANDLE handleOf (SystemHandle handle) noexcept
        {
            return reinterpret_cast<HANDLE> (handle);
        }

        SystemHandle systemHandleOf (HANDLE handle) noexcept
        {
            return handle == INVALID_HANDLE_VALUE ? noSystemHandle : reinterpret_cast<SystemHandle> (handle);
        }

        /** One byte far beyond any data a file holds: locking it keeps nobody from reading
            or writing the file, but a second lock of it fails, even through another handle
            of the same process. */
        bool lockFarByte (HANDLE file) noexcept
        {
            OVERLAPPED position {};
            position.Offset = 0;
            position.OffsetHigh = 0x7fff0000;
            return ::LockFileEx (file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position) != 0;
        }

        constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    } // namespace

    bool EntryLock::tryLock (const std::filesystem::path& entry)
    {
        release();

        const auto attributes = ::GetFileAttributesW (entry.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            // A folder cannot carry byte-range locks. The lock is a handle that may add
            // entries and shares everything but that: listing, renaming and deleting the
            // folder still work, while a second lock, which asks for the same right, is
            // refused with a sharing violation.
            const auto folder = ::CreateFileW (entry.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            systemHandle = systemHandleOf (folder);
            return isHeld();
        }

        const auto file = ::CreateFileW (entry.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (file == INVALID_HANDLE_VALUE)
            return false;

        if (! lockFarByte (file))
        {
            ::CloseHandle (file);
            return false;
        }

        systemHandle = systemHandleOf (file);
        return true;
    }

    bool EntryLock::createFileAndLock (const std::filesystem::path& file)
    {
        release();

        // Read access only: a handle that may write would keep the writer, which opens the
        // file for writing and shares only reading, from opening it.
        const auto created = ::CreateFileW (file.c_str(), GENERIC_READ, shareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (created == INVALID_HANDLE_VALUE)
            return false;

        // The file is new: only another process clearing leftovers of the same target in
        // this very instant could have taken the lock first.
        lockFarByte (created);
        systemHandle = systemHandleOf (created);
        return true;
    }

    void EntryLock::release() noexcept
    {
        if (isHeld())
            ::CloseHandle (handleOf (systemHandle));

        systemHandle = noSystemHandle;
    }
} // namespace kalvor::studio::platform
