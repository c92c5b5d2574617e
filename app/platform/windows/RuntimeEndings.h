#pragma once

#include <cstdint>

/** The C runtime's own ways of ending a program, which raise no exception and so never reach
    the unhandled-exception filter: abort() (through SIGABRT), std::terminate, an invalid
    parameter passed to a runtime function, and a call of a pure virtual function. Each is
    routed to one handler, with an exception record made on the ending thread, and then ends
    the program as the runtime would have. */
namespace kalvor::studio::platform::windows
{
    /** The code abort(), std::terminate and a pure virtual call are reported with
        (STATUS_FATAL_APP_EXIT: the program ended itself). */
    inline constexpr std::uint32_t fatalApplicationExitCode = 0x40000015;

    /** The code an invalid parameter is reported with, and the exit code the program then
        ends with, as under the runtime's own handler (STATUS_INVALID_CRUNTIME_PARAMETER). */
    inline constexpr std::uint32_t invalidRuntimeParameterCode = 0xC0000417;

    /** Runs on the ending thread with the ending's code and the address of an
        EXCEPTION_POINTERS record (on that thread's stack) that describes it. */
    using RuntimeEndingHandler = void (*) (std::uint32_t code, std::uint64_t recordAddress) noexcept;

    /** Routes the endings to the handler, remembering what was installed before. Returns 0
        or an error number; on failure nothing stays changed. */
    int routeRuntimeEndings (RuntimeEndingHandler handler) noexcept;

    /** Puts back what routeRuntimeEndings replaced; a handler someone installed after ours
        stays active. */
    void restoreRuntimeEndings() noexcept;

    /** Reports a call of a pure virtual function to the handler, if one is routed, and ends
        the program through abort(). */
    [[noreturn]] void reportPureCall() noexcept;

    /** Whether the C runtime this program calls lets a program handle invalid parameters.
        Windows' own msvcrt.dll does on some versions; where it does not (Wine's, for one), an
        invalid parameter makes the runtime function fail with EINVAL and ends nothing. */
    bool runtimeReportsInvalidParameters() noexcept;
} // namespace kalvor::studio::platform::windows
