// kalvor-fakemodule: the fake drum module, run by hand.
//
//   kalvor-fakemodule --store ./received [--port 3780] [--password-file FILE] [switches]
//
// Then set the studio's device address to the printed address and send a kit.

#include "tools/fakemodule/CommandLine.h"
#include "tools/fakemodule/FakeModuleServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{
    volatile std::sig_atomic_t stopRequested = 0;
} // namespace

int main (int argc, char** argv)
{
    using namespace kalvor::fakemodule;

    commandline::Request request;

    try
    {
        request = commandline::parse (std::vector<std::string> (argv + 1, argv + argc),
                                      [] (const char* name) -> std::optional<std::string>
                                      {
                                          const char* value = std::getenv (name);
                                          return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
                                      });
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
                 options.store.c_str(),
                 options.password.empty() ? " (no password)" : " (password required)");
    std::fflush (stdout);

    // Signals only set the flag; the server is stopped here, outside the handler.
    while (stopRequested == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    server.stop();
    return 0;
}
