#include "app/platform/windows/RuntimeEndings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <windows.h>

namespace kalvor::studio::platform::windows
{
    namespace
    {
        using SignalHandler = void (__cdecl*) (int);
        using InvalidParameterHandler = void (__cdecl*) (const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t);
        using PureCallHandler = void (__cdecl*)();
        using SetInvalidParameterHandler = InvalidParameterHandler (__cdecl*) (InvalidParameterHandler);
        using SetPureCallHandler = PureCallHandler (__cdecl*) (PureCallHandler);

        std::atomic<RuntimeEndingHandler> endingHandler { nullptr };

        // Written only by route and restore, on one thread, while no ending runs.
        SignalHandler previousAbortSignal = SIG_DFL;
        std::terminate_handler previousTerminate = nullptr;
        InvalidParameterHandler previousInvalidParameter = nullptr;
        PureCallHandler previousPureCall = nullptr;
        int previousErrorMode = _OUT_TO_DEFAULT;

        /** A function of the C runtime library that the program's own calls (abort, fclose,
            ...) reach. The handler setters are taken from the library itself: mingw's
            import library for msvcrt.dll has setters of its own that only keep the value,
            which the system's library never calls. */
        template <typename Function>
        Function runtimeFunction (const char* name) noexcept
        {
#ifdef _UCRT
            const auto library = ::GetModuleHandleW (L"ucrtbase.dll");
#else
            const auto library = ::GetModuleHandleW (L"msvcrt.dll");
#endif
            if (library == nullptr)
                return nullptr;

            return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (::GetProcAddress (library, name)));
        }

        /** Hands the ending to the handler with a record of it made here: the calling
            thread's registers as they are in this frame, which stays put until the handler
            returns, so that a dump writer reading the record meanwhile finds the stack that
            led here. */
        [[gnu::noinline]] void reportEnding (std::uint32_t code) noexcept
        {
            const auto handler = endingHandler.load();

            if (handler == nullptr)
                return;

            CONTEXT context {};
            ::RtlCaptureContext (&context);

            EXCEPTION_RECORD record {};
            record.ExceptionCode = code;
            record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
            record.ExceptionAddress = reinterpret_cast<PVOID> (context.Rip);

            EXCEPTION_POINTERS pointers { &record, &context };
            handler (code, reinterpret_cast<std::uint64_t> (&pointers));
        }

        void __cdecl onAbortSignal (int signal)
        {
            reportEnding (fatalApplicationExitCode);

            if (previousAbortSignal == SIG_IGN)
                return;

            if (previousAbortSignal != SIG_DFL && previousAbortSignal != SIG_ERR)
            {
                previousAbortSignal (signal);
                return;
            }

            // The runtime set SIGABRT back to its default before it called this; raised again
            // it ends the program with exit code 3, as abort() does, also where the program
            // raised the signal itself rather than calling abort().
            std::signal (SIGABRT, SIG_DFL);
            std::raise (SIGABRT);
        }

        /** After an ending has been reported, the abort() that ends the program goes the
            way it went before, and is not reported a second time. */
        void leaveAbortAsItWas() noexcept
        {
            std::signal (SIGABRT, previousAbortSignal == SIG_ERR ? SIG_DFL : previousAbortSignal);
        }

        [[noreturn]] void onTerminate()
        {
            reportEnding (fatalApplicationExitCode);
            leaveAbortAsItWas();

            if (previousTerminate != nullptr)
                previousTerminate();

            std::abort();
        }

        void __cdecl onInvalidParameter (const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t)
        {
            reportEnding (invalidRuntimeParameterCode);

            // As the runtime's own handler does: the program ends at once, with this code.
            ::TerminateProcess (::GetCurrentProcess(), invalidRuntimeParameterCode);
        }

        [[noreturn]] void __cdecl onPureCall()
        {
            reportPureCall();
        }

        /** Puts back the previous handler through the setter, unless someone replaced ours
            since: theirs stays. */
        template <typename Handler, typename Setter>
        void putBack (Setter set, Handler previous, Handler ours) noexcept
        {
            if (const auto replaced = set (previous); replaced != ours)
                set (replaced);
        }
    } // namespace

    int routeRuntimeEndings (RuntimeEndingHandler handler) noexcept
    {
        endingHandler.store (handler);

        const auto abortSignal = std::signal (SIGABRT, onAbortSignal);

        if (abortSignal == SIG_ERR)
        {
            endingHandler.store (nullptr);
            return errno != 0 ? errno : EINVAL;
        }

        previousAbortSignal = abortSignal;
        previousTerminate = std::set_terminate (onTerminate);

        if (const auto set = runtimeFunction<SetInvalidParameterHandler> ("_set_invalid_parameter_handler"))
            previousInvalidParameter = set (onInvalidParameter);

        if (const auto set = runtimeFunction<SetPureCallHandler> ("_set_purecall_handler"))
            previousPureCall = set (onPureCall);

        // In a windowed program the runtime shows its abnormal-end message in a message box
        // before abort() raises SIGABRT, so the crash would wait until someone answers it;
        // written to the standard error stream, it holds nothing back.
        previousErrorMode = _set_error_mode (_REPORT_ERRMODE);
        _set_error_mode (_OUT_TO_STDERR);
        return 0;
    }

    void restoreRuntimeEndings() noexcept
    {
        if (const auto replaced = std::signal (SIGABRT, previousAbortSignal); replaced != onAbortSignal && replaced != SIG_ERR)
            std::signal (SIGABRT, replaced);

        putBack<std::terminate_handler> ([] (std::terminate_handler h)
                                         { return std::set_terminate (h); },
                                         previousTerminate,
                                         onTerminate);

        if (const auto set = runtimeFunction<SetInvalidParameterHandler> ("_set_invalid_parameter_handler"))
            putBack<InvalidParameterHandler> (set, previousInvalidParameter, onInvalidParameter);

        if (const auto set = runtimeFunction<SetPureCallHandler> ("_set_purecall_handler"))
            putBack<PureCallHandler> (set, previousPureCall, onPureCall);

        if (previousErrorMode >= 0)
            _set_error_mode (previousErrorMode);

        endingHandler.store (nullptr);
    }

    void reportPureCall() noexcept
    {
        reportEnding (fatalApplicationExitCode);
        leaveAbortAsItWas();
        std::abort();
    }

    bool runtimeReportsInvalidParameters() noexcept
    {
        return runtimeFunction<SetInvalidParameterHandler> ("_set_invalid_parameter_handler") != nullptr;
    }
} // namespace kalvor::studio::platform::windows

/** The C++ library's report of a call of a pure virtual function, which the compiler refers
    to only weakly from the tables of abstract classes. A static link fetches no library
    member for a weak reference (nor for one forced on the command line, since the weak one
    already counts as defined), so without this definition the call jumps to address 0 and
    is reported as an access violation elsewhere. It ends as the library's own does, through
    abort(), and is reported as the runtime's pure-call handler reports it. */
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    std::fputs ("pure virtual method called\n", stderr);
    kalvor::studio::platform::windows::reportPureCall();
}
