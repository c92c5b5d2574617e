#include "app/platform/ReadOnlyFile.h"
#include "app/platform/windows/SystemHandles.h"
#include "app/platform/windows/WindowsText.h"

#include <algorithm>
#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        /** Errors that say the path leads to no file that could be read: nothing there, or
            a name that cannot be one. A folder opened without backup semantics answers
            "access denied", which the attributes then tell apart. */
        bool meansNoRegularFile (DWORD error) noexcept
        {
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   || error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY || error == ERROR_CANT_ACCESS_FILE
                   || error == ERROR_CANT_RESOLVE_FILENAME;
        }

        bool isFolder (const std::filesystem::path& path) noexcept
        {
            const auto attributes = ::GetFileAttributesW (path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }

        /** What the attributes of the name already rule out, before anything is opened. */
        bool isPlainlyNoFile (const std::filesystem::path& path, FinalLink finalLink) noexcept
        {
            const auto attributes = ::GetFileAttributesW (path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES
                   && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       || (finalLink == FinalLink::refuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0));
        }
    } // namespace

    ReadOnlyFile ReadOnlyFile::open (const std::filesystem::path& path, FinalLink finalLink, std::uint64_t sizeLimit) noexcept
    {
        ReadOnlyFile file;
        file.why = Refusal::notARegularFile;

        // A look first; the verdict that counts is the one on the open handle below, since
        // the path may lead elsewhere by the time it is opened.
        if (path.empty() || isPlainlyNoFile (path, finalLink))
            return file;

        detail::runBeforeOpenHook (path);

        // Others may go on reading, writing, renaming and deleting the file while the
        // studio reads it, as on other systems. Without backup semantics no folder opens;
        // with FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself, and then refused below.
        const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (finalLink == FinalLink::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
        const auto handle = ::CreateFileW (path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
        {
            const auto error = ::GetLastError();
            file.systemError = windows::errorCodeOf (error);
            file.why = meansNoRegularFile (error) || isFolder (path) ? Refusal::notARegularFile : Refusal::cannotOpen;
            return file;
        }

        // A disk file that is neither a folder nor, when links are refused, a reparse point:
        // a pipe, a console or another device answers another type.
        BY_HANDLE_FILE_INFORMATION information {};
        const bool regular = ::GetFileType (handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle (handle, &information)
                             && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                             && (finalLink == FinalLink::follow || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);

        LARGE_INTEGER size {};
        if (! regular || ! ::GetFileSizeEx (handle, &size) || size.QuadPart < 0)
        {
            ::CloseHandle (handle);
            return file;
        }

        file.length = static_cast<std::uint64_t> (size.QuadPart);

        if (file.length > sizeLimit)
        {
            ::CloseHandle (handle);
            file.why = Refusal::tooLarge;
            return file;
        }

        file.systemHandle = windows::systemHandleOf (handle);
        file.why = Refusal::none;
        file.fileIdentity = { information.dwVolumeSerialNumber,
                              (static_cast<std::uint64_t> (information.nFileIndexHigh) << 32) | information.nFileIndexLow };
        return file;
    }

    std::int64_t ReadOnlyFile::readAt (std::uint64_t offset, void* destination, std::size_t count) noexcept
    {
        if (! isOpen())
            return -1;

        // The offset travels with the read, as pread's does; one read moves at most what a
        // DWORD counts.
        OVERLAPPED position {};
        position.Offset = static_cast<DWORD> (offset & 0xffffffffu);
        position.OffsetHigh = static_cast<DWORD> (offset >> 32);

        const auto wanted = static_cast<DWORD> (std::min<std::size_t> (count, 0x40000000u));
        DWORD got = 0;

        if (! ::ReadFile (windows::handleOf (systemHandle), destination, wanted, &got, &position))
            return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;

        return static_cast<std::int64_t> (got);
    }

    void ReadOnlyFile::close() noexcept
    {
        if (isOpen())
            ::CloseHandle (windows::handleOf (systemHandle));

        systemHandle = noSystemHandle;
    }
} // namespace kalvor::studio::platform
