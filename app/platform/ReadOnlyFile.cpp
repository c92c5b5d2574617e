/*
 * Moves ownership of a ReadOnlyFile's handle between objects and keeps one process-wide hook that
 * tests use to act just before an open. A move leaves the source holding noSystemHandle, so only
 * one object's close ever reaches a given handle. setBeforeOpenHookForTesting stores the hook
 * under a mutex, and runBeforeOpenHook copies it out under the same mutex and calls the copy after
 * releasing it.
 */
#include "app/platform/ReadOnlyFile.h"

#include <atomic>
#include <mutex>
#include <utility>

// Ownership moves the same way on every system, and the tests' hook is the same on every
// system; opening, reading and closing are in linux/ and windows/.
namespace kalvor::studio::platform
{
    namespace
    {
        struct BeforeOpenHook
        {
            std::mutex mutex;
            std::function<void (const std::filesystem::path&)> function;
            // Lets runBeforeOpenHook return without taking the mutex on every open while no hook
            // is set.
            std::atomic<bool> set { false };
        };

        BeforeOpenHook& beforeOpenHook()
        {
            // Function-local static, so the hook is built on first use whatever order other
            // statics start in.
            static BeforeOpenHook hook;
            return hook;
        }
    } // namespace

    ReadOnlyFile::~ReadOnlyFile() { close(); }

    ReadOnlyFile::ReadOnlyFile (ReadOnlyFile&& other) noexcept
        : systemHandle (std::exchange (other.systemHandle, noSystemHandle)),
          why (other.why),
          systemError (other.systemError),
          length (other.length),
          fileIdentity (other.fileIdentity)
    {
    }

    ReadOnlyFile& ReadOnlyFile::operator= (ReadOnlyFile&& other) noexcept
    {
        if (this != &other)
        {
            // Closes the handle this object held before taking the other's; overwriting it first
            // would leave it open.
            close();
            systemHandle = std::exchange (other.systemHandle, noSystemHandle);
            why = other.why;
            systemError = other.systemError;
            length = other.length;
            fileIdentity = other.fileIdentity;
        }

        return *this;
    }

    void setBeforeOpenHookForTesting (std::function<void (const std::filesystem::path&)> function)
    {
        auto& hook = beforeOpenHook();
        const std::lock_guard lock (hook.mutex);
        hook.set = static_cast<bool> (function);
        hook.function = std::move (function);
    }

    namespace detail
    {
        void runBeforeOpenHook (const std::filesystem::path& path)
        {
            auto& hook = beforeOpenHook();
            if (! hook.set)
                return;

            std::function<void (const std::filesystem::path&)> function;
            {
                const std::lock_guard lock (hook.mutex);
                function = hook.function;
            }

            if (function)
                function (path);
        }
    } // namespace detail
} // namespace kalvor::studio::platform
