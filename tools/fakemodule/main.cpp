// kalvor-fakemodule: the fake drum module, run by hand.
//
//   kalvor-fakemodule --store ./received [--port 3780] [--password TEXT] [switches]
//
// Then set the studio's device address to the printed address and send a kit.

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
    using namespace kalvor::fakemodule;

    const char* const usage = R"(usage: kalvor-fakemodule --store FOLDER [options]

  --store FOLDER            completed kits are stored in FOLDER/<kit name>/
  --port N                  port to listen on (default 3780, 0 for any free one)
  --host ADDRESS            address to listen on (default 127.0.0.1)
  --password TEXT           require a login with this password (default: none)
  --cert FILE --key FILE    serve HTTPS with this PEM certificate and key

Switches that make the module misbehave:
  --refuse-password         refuse every login answer
  --protocol-version N      report this protocol version (default 1)
  --cut-chunk               keep and confirm one byte less of every chunk
  --lose-completion-reply   install a completed kit but drop the reply
  --slow MS[:STEP,...]      hold back replies (of those steps) for MS milliseconds
  --reply STEP=STATUS[:BODY]
                            answer STEP with STATUS and BODY instead
  --reload-warning TEXT     send this reload warning with a completed kit
  --quiet                   do not print the requests

STEP is one of: challenge login check create chunk complete confirm abandon.
)";

    [[noreturn]] void fail (const std::string& message)
    {
        std::cerr << "kalvor-fakemodule: " << message << "\n\n"
                  << usage;
        std::exit (2);
    }

    void parseSlow (Options& options, const std::string& text)
    {
        const auto colon = text.find (':');
        options.slowReplyMs = std::stoi (text.substr (0, colon));

        for (auto rest = colon == std::string::npos ? std::string() : text.substr (colon + 1); ! rest.empty();)
        {
            const auto comma = rest.find (',');
            options.slowSteps.insert (stepFromName (rest.substr (0, comma)));
            rest = comma == std::string::npos ? std::string() : rest.substr (comma + 1);
        }
    }

    void parseReply (Options& options, const std::string& text)
    {
        const auto equals = text.find ('=');
        if (equals == std::string::npos)
            fail ("--reply needs STEP=STATUS[:BODY]");

        const auto colon = text.find (':', equals);
        CannedReply reply;
        reply.status = std::stoi (text.substr (equals + 1, colon == std::string::npos ? std::string::npos : colon - equals - 1));
        reply.body = colon == std::string::npos ? std::string() : text.substr (colon + 1);
        options.cannedReplies[stepFromName (text.substr (0, equals))] = reply;
    }

    Options parseArguments (int argc, char** argv)
    {
        Options options;
        options.port = 3780;
        options.printRequests = true;

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            const auto value = [&]() -> std::string
            {
                if (i + 1 >= argc)
                    fail (argument + " needs a value");
                return argv[++i];
            };

            try
            {
                if (argument == "--help" || argument == "-h")
                {
                    std::cout << usage;
                    std::exit (0);
                }
                else if (argument == "--store")
                    options.store = value();
                else if (argument == "--port")
                    options.port = std::stoi (value());
                else if (argument == "--host")
                    options.host = value();
                else if (argument == "--password")
                    options.password = value();
                else if (argument == "--cert")
                    options.certificateFile = value();
                else if (argument == "--key")
                    options.privateKeyFile = value();
                else if (argument == "--refuse-password")
                    options.refusePassword = true;
                else if (argument == "--protocol-version")
                    options.protocolVersion = std::stoi (value());
                else if (argument == "--cut-chunk")
                    options.cutChunkShort = true;
                else if (argument == "--lose-completion-reply")
                    options.loseCompletionReply = true;
                else if (argument == "--slow")
                    parseSlow (options, value());
                else if (argument == "--reply")
                    parseReply (options, value());
                else if (argument == "--reload-warning")
                    options.reloadWarning = value();
                else if (argument == "--quiet")
                    options.printRequests = false;
                else
                    fail ("unknown option " + argument);
            }
            catch (const std::logic_error& e)
            {
                fail ("bad value for " + argument + ": " + e.what());
            }
        }

        if (options.store.empty())
            fail ("--store is required");

        if (options.certificateFile.empty() != options.privateKeyFile.empty())
            fail ("--cert and --key go together");

        return options;
    }

    volatile std::sig_atomic_t stopRequested = 0;
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseArguments (argc, argv);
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
