#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestTimeouts.h"

#include <thread>

namespace kalvor::testsupport
{
    bool waitForCondition (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = deadlineAfter (timeout);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();

            // Another process is what changes the condition; polling is all a test can do.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return true;
    }
} // namespace kalvor::testsupport
