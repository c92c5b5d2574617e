/*
 * Creates, adopts, maps and closes a block of shared memory held by a file mapping handle. create
 * makes a new paging-file mapping of the given size, and adopt takes a handle obtained elsewhere
 * after checking through a temporary read-only view that the mapping spans at least the claimed
 * size. map then opens one read-write view of length bytes, at most once, and close undoes both
 * steps and resets every field, so a second close does nothing.
 */
#include "app/platform/SharedMemoryBlock.h"
#include "app/platform/windows/SystemHandles.h"
#include "app/platform/windows/WindowsText.h"

#include <system_error>

namespace kalvor::studio::platform
{
    using windows::handleOf;

    SharedMemoryBlock SharedMemoryBlock::create (std::size_t size)
    {
        // A file mapping backed by the paging file, zero-filled by the system.
        const auto high = static_cast<DWORD> (static_cast<std::uint64_t> (size) >> 32);
        // The size is split into the two DWORD halves the call takes: 0x100000010 bytes gives high
        // 1 and low 0x10.
        const auto low = static_cast<DWORD> (size & 0xffffffffu);
        // With no name, the mapping can reach another process only as a handle, through
        // inheritance or duplication.
        const auto mapping = ::CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low, nullptr);

        // This call signals failure with null, not INVALID_HANDLE_VALUE; a size of 0 also fails
        // here, since a paging-file mapping needs an explicit size.
        if (mapping == nullptr)
            throw windows::lastSystemError ("CreateFileMapping");

        SharedMemoryBlock block;
        block.systemHandle = windows::systemHandleOf (mapping);
        block.length = size;
        return block;
    }

    SharedMemoryBlock SharedMemoryBlock::adopt (SystemHandle handle, std::size_t size)
    {
        // Both forms of "no handle" are refused: noSystemHandle, and a raw 0 passed in directly.
        if (handle == noSystemHandle || handle == 0)
            throw windows::systemErrorOf (ERROR_INVALID_HANDLE, "Adopting the shared block");

        // Mapping and querying the view is the one way to learn a mapping's size.
        auto* view = ::MapViewOfFile (handleOf (handle), FILE_MAP_READ, 0, 0, 0);

        if (view == nullptr)
            throw windows::lastSystemError ("MapViewOfFile");

        MEMORY_BASIC_INFORMATION information {};
        // RegionSize counts whole pages, so a 100-byte mapping reports 4096 and accepts any
        // claimed size up to 4096.
        const bool large = ::VirtualQuery (view, &information, sizeof (information)) != 0 && information.RegionSize >= size;
        ::UnmapViewOfFile (view);

        if (! large)
            throw windows::systemErrorOf (ERROR_INVALID_PARAMETER, "Adopting the shared block");

        SharedMemoryBlock block;
        block.systemHandle = handle;
        block.length = size;
        return block;
    }

    void SharedMemoryBlock::map()
    {
        // A block that is already mapped keeps its view, so repeated calls return at once.
        if (address != nullptr)
            return;

        auto* view = ::MapViewOfFile (handleOf (systemHandle), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length);

        if (view == nullptr)
            throw windows::lastSystemError ("MapViewOfFile");

        address = view;
    }

    void SharedMemoryBlock::close() noexcept
    {
        // The view is unmapped before its mapping handle is closed, and the fields are cleared
        // after both.
        if (address != nullptr)
            ::UnmapViewOfFile (address);

        if (systemHandle != noSystemHandle)
            ::CloseHandle (handleOf (systemHandle));

        address = nullptr;
        systemHandle = noSystemHandle;
        length = 0;
    }
} // namespace kalvor::studio::platform
