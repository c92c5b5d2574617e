#include "app/platform/SharedMemoryBlock.h"

#include <utility>

// Ownership moves the same way on every system; creating and releasing the system's
// object is in linux/ and windows/.
namespace kalvor::studio::platform
{
    SharedMemoryBlock::~SharedMemoryBlock() { close(); }

    SharedMemoryBlock::SharedMemoryBlock (SharedMemoryBlock&& other) noexcept
        : systemHandle (std::exchange (other.systemHandle, noSystemHandle)),
          length (std::exchange (other.length, 0)),
          address (std::exchange (other.address, nullptr))
    {
    }

    SharedMemoryBlock& SharedMemoryBlock::operator= (SharedMemoryBlock&& other) noexcept
    {
        if (this != &other)
        {
            close();
            systemHandle = std::exchange (other.systemHandle, noSystemHandle);
            length = std::exchange (other.length, 0);
            address = std::exchange (other.address, nullptr);
        }

        return *this;
    }
} // namespace kalvor::studio::platform
