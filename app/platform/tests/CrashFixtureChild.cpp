// A child process for the tests of the crash primitives:
//
//   crash-fixture-child <ending>
//     Ends itself in one of the ways a program can crash, with the studio's crash handler
//     installed (CrashEndings.test.cpp):
//       fault               writes to an address where nothing is mapped
//       abort               calls abort()
//       terminate           calls std::terminate
//       pure-call           calls a pure virtual function (from a constructor)
//       invalid-parameter   passes a null stream to the C runtime's fclose
//     The ending happens on a thread of its own, which first writes "THREAD <id>". The crash
//     handler writes "HANDLED <code> <thread id> <record>", where the record is "matches"
//     when the system's description of the crash that the handler was given (the exception
//     record on Windows, the siginfo on Linux) names the same code and lies on the crashing
//     thread's own stack.
//
//   crash-fixture-child hold <handle>
//     Waits (up to ten minutes) until the inherited event with that handle value, in
//     hexadecimal, is signalled, and then exits with 0; with 3 when it is no event.

#include "app/platform/CrashHandlers.h"
#include "app/platform/InterProcessEvent.h"
#include "app/platform/PlatformProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#ifdef _WIN32
    #include <windows.h>
#else
    #include "app/platform/linux/CrashSignalRecord.h"

    #include <unistd.h>
#endif

namespace
{
    namespace platform = kalvor::studio::platform;

    /** Unbuffered, so that nothing is lost when the program ends without a word. */
    void writeLine (const char* text)
    {
        const std::string line = std::string (text) + "\n";
#ifdef _WIN32
        DWORD written = 0;
        ::WriteFile (::GetStdHandle (STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD> (line.size()), &written, nullptr);
#else
        [[maybe_unused]] const auto written = ::write (1, line.data(), line.size());
#endif
    }

    /** Whether the record describes this crash, as the dump writer will read it. */
    bool recordMatches (const platform::CrashEvent& event)
    {
#ifdef _WIN32
        const auto* pointers = reinterpret_cast<const EXCEPTION_POINTERS*> (static_cast<std::uintptr_t> (event.recordAddress));
        ULONG_PTR low = 0, high = 0;
        ::GetCurrentThreadStackLimits (&low, &high);
        const auto onThisStack = [&] (const void* address)
        {
            const auto value = reinterpret_cast<ULONG_PTR> (address);
            return value >= low && value < high;
        };

        return pointers != nullptr && pointers->ExceptionRecord != nullptr && pointers->ContextRecord != nullptr
               && pointers->ExceptionRecord->ExceptionCode == event.code
               && onThisStack (reinterpret_cast<const void*> (pointers->ContextRecord->Rsp));
#else
        const auto* record = reinterpret_cast<const platform::CrashSignalRecord*> (static_cast<std::uintptr_t> (event.recordAddress));
        return record != nullptr && record->info != nullptr && record->context != nullptr
               && static_cast<std::uint32_t> (record->info->si_signo) == event.code;
#endif
    }

    void reportCrash (const platform::CrashEvent& event)
    {
        char line[128];
        std::snprintf (line, sizeof (line), "HANDLED 0x%x %d %s", event.code, platform::currentThreadId(), recordMatches (event) ? "matches" : "differs");
        writeLine (line);
    }

    struct CallsItsPureFunctionWhileBeingMade
    {
        CallsItsPureFunctionWhileBeingMade() { callVirtual(); }
        virtual ~CallsItsPureFunctionWhileBeingMade() = default;
        virtual void pure() = 0;

        void callVirtual() { pure(); }
    };

    struct Made final : CallsItsPureFunctionWhileBeingMade
    {
        void pure() override {}
    };

    [[gnu::noinline]] void end (const std::string& ending)
    {
        if (ending == "fault")
        {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        else if (ending == "abort")
        {
            std::abort();
        }
        else if (ending == "terminate")
        {
            std::terminate();
        }
        else if (ending == "pure-call")
        {
            Made made;
        }
        else if (ending == "invalid-parameter")
        {
            std::FILE* volatile noStream = nullptr;
            std::fclose (noStream);
        }
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "hold")
    {
        const auto event = platform::InterProcessEvent::adopt (static_cast<platform::SystemHandle> (std::stoull (argv[2], nullptr, 16)));
        return event.isValid() && platform::waitForAny ({ event.handle() }, 600000) == 0 ? 0 : 3;
    }

    if (argc != 2)
        return 2;

    if (platform::installCrashHandler (reportCrash) != 0)
        return 2;

    const std::string ending = argv[1];

    std::thread ([&ending]
                 {
                     writeLine (("THREAD " + std::to_string (platform::currentThreadId())).c_str());
                     end (ending); })
        .join();

    // Only an ending that ends nothing gets here.
    writeLine ("RETURNED");
    return 0;
}
