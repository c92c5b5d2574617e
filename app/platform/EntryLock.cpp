#include "app/platform/EntryLock.h"

#include <utility>

// Ownership moves the same way on every system; creating and releasing the system's
// object is in linux/ and windows/.
namespace kalvor::studio::platform
{
    EntryLock::~EntryLock() { release(); }

    EntryLock::EntryLock (EntryLock&& other) noexcept
        : systemHandle (std::exchange (other.systemHandle, noSystemHandle))
    {
    }

    EntryLock& EntryLock::operator= (EntryLock&& other) noexcept
    {
        if (this != &other)
        {
            release();
            systemHandle = std::exchange (other.systemHandle, noSystemHandle);
        }

        return *this;
    }
} // namespace kalvor::studio::platform
