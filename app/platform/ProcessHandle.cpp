#include "app/platform/ProcessHandle.h"

#include <utility>

// Ownership moves the same way on every system; creating and releasing the system's
// object is in linux/ and windows/.
namespace kalvor::studio::platform
{
    ProcessHandle::~ProcessHandle() { close(); }

    ProcessHandle::ProcessHandle (ProcessHandle&& other) noexcept
        : systemHandle (std::exchange (other.systemHandle, noSystemHandle)),
          pid (std::exchange (other.pid, -1)),
          isChild (std::exchange (other.isChild, false))
    {
    }

    ProcessHandle& ProcessHandle::operator= (ProcessHandle&& other) noexcept
    {
        if (this != &other)
        {
            close();
            systemHandle = std::exchange (other.systemHandle, noSystemHandle);
            pid = std::exchange (other.pid, -1);
            isChild = std::exchange (other.isChild, false);
        }

        return *this;
    }
} // namespace kalvor::studio::platform
