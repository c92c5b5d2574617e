#include "app/platform/InterProcessEvent.h"

#include <utility>

// Ownership moves the same way on every system; creating and releasing the system's
// object is in linux/ and windows/.
namespace kalvor::studio::platform
{
    InterProcessEvent::~InterProcessEvent() { close(); }

    InterProcessEvent::InterProcessEvent (InterProcessEvent&& other) noexcept
        : systemHandle (std::exchange (other.systemHandle, noSystemHandle))
    {
    }

    InterProcessEvent& InterProcessEvent::operator= (InterProcessEvent&& other) noexcept
    {
        if (this != &other)
        {
            close();
            systemHandle = std::exchange (other.systemHandle, noSystemHandle);
        }

        return *this;
    }
} // namespace kalvor::studio::platform
