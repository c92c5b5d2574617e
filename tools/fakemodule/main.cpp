// kalvor-fakemodule: the fake drum module, run by hand.
//
//   kalvor-fakemodule --store ./received [--port 3780] [--password-file FILE] [switches]
//
// Then set the studio's device address to the printed address and send a kit.

#include "app/Utf8Paths.h"
#include "tools/fakemodule/CommandLine.h"
#include "tools/fakemodule/FakeModuleServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    volatile std::sig_atomic_t stopRequested = 0;

#if defined(_WIN32)
    /** Windows hands main's arguments over in the ANSI code page, which loses every
        character outside it; the wide ones carry them all. */
    std::string utf8OfWide (const wchar_t* text)
    {
        return kalvor::studio::utf8Of (std::filesystem::path (text));
    }

    std::vector<std::string> arguments (int argc, wchar_t** argv)
    {
        std::vector<std::string> result;
        for (int i = 1; i < argc; ++i)
            result.push_back (utf8OfWide (argv[i]));
        return result;
    }

    std::optional<std::string> environmentVariable (const char* name)
    {
        const auto* value = ::_wgetenv (kalvor::studio::pathFromUtf8 (name).c_str());
        return value != nullptr ? std::optional<std::string> (utf8OfWide (value)) : std::nullopt;
    }
#else
    std::vector<std::string> arguments (int argc, char** argv)
    {
        return { argv + 1, argv + argc };
    }

    std::optional<std::string> environmentVariable (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }
#endif
} // namespace

#if defined(_WIN32)
int wmain (int argc, wchar_t** argv)
#else
int main (int argc, char** argv)
#endif
{
    using namespace kalvor::fakemodule;

    commandline::Request request;

    try
    {
        request = commandline::parse (arguments (argc, argv), environmentVariable);
    }
    catch (const std::invalid_argument& e)
    {
        std::cerr << "kalvor-fakemodule: " << e.what() << "\n"
                  << "Run kalvor-fakemodule --help to see the options.\n";
        return 2;
    }

    if (request.showHelp)
    {
        std::cout << commandline::usage();
        return 0;
    }

    const auto& options = request.options;
    FakeModuleServer server (options);

    try
    {
        server.start();
    }
    catch (const std::exception& e)
    {
        std::cerr << "kalvor-fakemodule: " << e.what() << "\n";
        return 1;
    }

    std::signal (SIGINT, [] (int)
                 { stopRequested = 1; });
    std::signal (SIGTERM, [] (int)
                 { stopRequested = 1; });

    std::printf ("Fake kalvor module at %s, storing kits in %s%s\n",
                 server.address().c_str(),
                 kalvor::studio::utf8Of (options.store).c_str(),
                 options.password.empty() ? " (no password)" : " (password required)");
    std::fflush (stdout);

    // Signals only set the flag; the server is stopped here, outside the handler.
    while (stopRequested == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    server.stop();
    return 0;
}
