#include "app/platform/CrashHandlers.h"
#include "app/platform/windows/RuntimeEndings.h"

#include <atomic>
#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        std::atomic<CrashHandler> installedHandler { nullptr };
        LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
        bool installed = false;

        LONG WINAPI handleUnhandledException (EXCEPTION_POINTERS* pointers)
        {
            if (auto* handler = installedHandler.load(); handler != nullptr && pointers != nullptr && pointers->ExceptionRecord != nullptr)
                handler ({ static_cast<std::uint32_t> (pointers->ExceptionRecord->ExceptionCode), reinterpret_cast<std::uint64_t> (pointers) });

            // A previous filter that is this one (installed twice) would call itself for ever.
            if (previousFilter != nullptr && previousFilter != handleUnhandledException)
                return previousFilter (pointers);

            return EXCEPTION_CONTINUE_SEARCH;
        }

        /** The runtime ends the program without an exception: the handler gets one made
            here, so that a dump of the crash still names the thread and its registers. */
        void handleRuntimeEnding (std::uint32_t code, std::uint64_t recordAddress) noexcept
        {
            if (auto* handler = installedHandler.load())
                handler ({ code, recordAddress });
        }
    } // namespace

    int installCrashHandler (CrashHandler handler) noexcept
    {
        installedHandler.store (handler);

        if (! installed)
        {
            if (const auto error = windows::routeRuntimeEndings (handleRuntimeEnding); error != 0)
                return error;

            previousFilter = ::SetUnhandledExceptionFilter (handleUnhandledException);
            installed = true;
        }

        return 0;
    }

    void restoreCrashHandler() noexcept
    {
        if (! installed)
            return;

        // Someone who installed a filter after ours keeps it.
        const auto replaced = ::SetUnhandledExceptionFilter (previousFilter);

        if (replaced != handleUnhandledException)
            ::SetUnhandledExceptionFilter (replaced);

        windows::restoreRuntimeEndings();
        installed = false;
    }
} // namespace kalvor::studio::platform
