/*
 * Wraps a Linux eventfd as a wake-up signal that can be handed to another process by descriptor:
 * create makes a close-on-exec counter starting at zero, and signal adds one to it. adopt accepts
 * an inherited descriptor only after /proc/self/fdinfo shows it is an eventfd. waitForAny polls up
 * to eight handles for readability and returns the index that woke it, -1 on timeout or -2 on
 * error. isSignalled is waitForAny with a zero timeout, and since it only polls and never reads, a
 * signalled event stays signalled.
 */
#include "app/platform/InterProcessEvent.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace kalvor::studio::platform
{
    namespace
    {
        int descriptorOf (SystemHandle handle) noexcept
        {
            return static_cast<int> (handle);
        }

        bool descriptorHasInfo (int descriptor, const char* key) noexcept;
    } // namespace

    InterProcessEvent InterProcessEvent::create()
    {
        InterProcessEvent event;
        event.systemHandle = ::eventfd (0, EFD_CLOEXEC);

        if (event.systemHandle < 0)
            throw std::system_error (errno, std::generic_category(), "eventfd");

        return event;
    }

    InterProcessEvent InterProcessEvent::adopt (SystemHandle handle) noexcept
    {
        InterProcessEvent event;

        // Negative, out-of-int or non-eventfd handles leave the returned event without a handle.
        if (handle >= 0 && handle <= INT_MAX && descriptorHasInfo (descriptorOf (handle), "eventfd-count:"))
            event.systemHandle = handle;

        return event;
    }

    void InterProcessEvent::signal() const noexcept
    {
        // An eventfd write must be exactly eight bytes; the value is added to the counter.
        const std::uint64_t one = 1;

        // Retries only when interrupted; any other failure is dropped.
        while (systemHandle >= 0 && ::write (descriptorOf (systemHandle), &one, sizeof (one)) < 0 && errno == EINTR)
        {
        }
    }

    bool InterProcessEvent::isSignalled() const noexcept
    {
        return systemHandle >= 0 && waitForAny ({ systemHandle }, 0) == 0;
    }

    void InterProcessEvent::close() noexcept
    {
        if (systemHandle >= 0)
            ::close (descriptorOf (systemHandle));

        systemHandle = -1;
    }

    namespace
    {
        std::int64_t monotonicMs() noexcept
        {
            timespec now {};
            ::clock_gettime (CLOCK_MONOTONIC, &now);
            // E.g. 5 s and 250000000 ns give 5250 ms.
            return static_cast<std::int64_t> (now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        }
    } // namespace

    int waitForAny (std::initializer_list<SystemHandle> handles, int timeoutMs) noexcept
    {
        constexpr std::size_t maximum = 8;
        pollfd entries[maximum] {};
        std::size_t count = 0;

        for (auto handle : handles)
        {
            // More than eight handles is an error before anything is polled.
            if (count == maximum)
                return -2;

            entries[count].fd = descriptorOf (handle);
            entries[count].events = POLLIN;
            ++count;
        }

        // Taken once, so retries after EINTR wait only the time left; a negative timeout waits
        // without limit.
        const auto deadline = monotonicMs() + timeoutMs;

        for (;;)
        {
            int remaining = -1;

            if (timeoutMs >= 0)
                remaining = static_cast<int> (std::max<std::int64_t> (0, deadline - monotonicMs()));

            const int result = ::poll (entries, count, remaining);

            if (result < 0)
            {
                if (errno == EINTR)
                    continue;

                return -2;
            }

            if (result == 0)
                return -1;

            for (std::size_t i = 0; i < count; ++i)
            {
                // An invalid or closed descriptor is an error rather than a wake-up.
                if ((entries[i].revents & POLLNVAL) != 0)
                    return -2;

                // Hang-up and error count as woken too; the lowest ready index wins.
                if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    return static_cast<int> (i);
            }
        }
    }

    namespace
    {
        bool descriptorHasInfo (int descriptor, const char* key) noexcept
        {
            if (descriptor < 0)
                return false;

            char path[64];
            std::snprintf (path, sizeof (path), "/proc/self/fdinfo/%d", descriptor);

            const int info = ::open (path, O_RDONLY | O_CLOEXEC);
            if (info < 0)
                return false;

            char text[1024];
            // One byte is kept free for the terminator.
            const auto length = ::read (info, text, sizeof (text) - 1);
            ::close (info);

            if (length <= 0)
                return false;

            text[length] = '\0';
            const auto keyLength = std::strlen (key);

            // Compares the key only at the start of each line.
            for (const char* line = text; line != nullptr && *line != '\0';)
            {
                if (std::strncmp (line, key, keyLength) == 0)
                    return true;

                line = std::strchr (line, '\n');
                if (line != nullptr)
                    ++line;
            }

            return false;
        }
    } // namespace
} // namespace kalvor::studio::platform
