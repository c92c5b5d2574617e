// Waiting for the windows of other processes, the same on every system.

#include "testsupport/DesktopWindows.h"
#include "testsupport/SpawnedProcess.h"

#include <algorithm>
#include <thread>

namespace kalvor::testsupport
{
    unsigned long waitForWindowTitled (const std::string& title, int processId, std::chrono::milliseconds timeout)
    {
        std::vector<unsigned long> found;
        waitForCondition ([&]
                          { return ! (found = findWindowsTitled (title, processId)).empty(); },
                          timeout);
        return found.empty() ? 0 : found.front();
    }

    bool closeWindowsUntil (const std::string& title, int processId, const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = deadlineAfter (timeout);

        // A request that reaches a window being replaced is lost; it is sent again now and
        // then with the windows of that moment, never so often that a slow window drowns.
        constexpr auto repeatAfter = std::chrono::seconds (1);

        while (std::chrono::steady_clock::now() < deadline)
        {
            for (auto window : findWindowsTitled (title, processId))
                requestWindowClose (window);

            const auto repeatAt = std::min (deadline, std::chrono::steady_clock::now() + repeatAfter);
            while (std::chrono::steady_clock::now() < repeatAt)
            {
                if (condition())
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }

        return condition();
    }
} // namespace kalvor::testsupport
