/*
 * Turns the fake module's arguments into a Request of Options. parse walks the arguments once:
 * each option either sets a flag or takes the next argument as its value, and later uses of an
 * option overwrite earlier ones. It then checks how the options combine and settles the password.
 * The helpers check whole numbers in a range, step names, N[:STEP,...] lists and --reply specs.
 * Every malformed input ends in refuse, which throws std::invalid_argument carrying a sentence for
 * the user, so a caller catches that one type.
 */
#include "tools/fakemodule/CommandLine.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kalvor::fakemodule::commandline
{
    namespace
    {
        // usage() returns this as is; its ranges match the limits that parse passes to
        // wholeNumber, such as 0 to 65535 for --port and 100 to 599 for a --reply status.
        const char* const usageText = R"(usage: kalvor-fakemodule --store FOLDER [options]

  --store FOLDER            completed kits are stored in FOLDER/<kit name>/
  --port N                  port to listen on, 0 to 65535 (default 3780; 0 picks a free one)
  --host ADDRESS            address to listen on (default 127.0.0.1)
  --password-file FILE      require a login with the password in FILE (its first line)
  --password TEXT           require a login with this password
  --cert FILE --key FILE    serve HTTPS with this PEM certificate and key

Without a password option the password comes from the environment variable
KALVOR_FAKEMODULE_PASSWORD; without that, the module needs no login. A password given
with --password can be read by every user of this machine (ps, /proc) while the module
runs: prefer --password-file (readable only by you) or the environment variable.

Switches that make the module misbehave:
  --refuse-password         refuse every login answer
  --protocol-version N      report this protocol version (default 1)
  --cut-chunk               keep and confirm one byte less of every chunk
  --lose-completion-reply   install a completed kit but drop the reply
  --slow MS[:STEP,...]      hold back replies (of those steps) for MS milliseconds
  --trickle MS[:STEP,...]   send replies (of those steps) one byte every MS milliseconds
  --slow-read KIB[:STEP,...]
                            read request bodies (of those steps) at KIB kibibytes a second
  --reply STEP=STATUS[:BODY]
                            answer STEP with STATUS (100 to 599) and BODY instead
  --reload-warning TEXT     send this reload warning with a completed kit
  --quiet                   do not print the requests

STEP is one of: challenge login check create chunk complete confirm abandon.
)";

        // The whole message is this sentence, so each caller names the option and the text it
        // could not use.
        [[noreturn]] void refuse (const std::string& sentence)
        {
            throw std::invalid_argument (sentence);
        }

        /** The text of a whole number from minimum to maximum, or a sentence saying what the
            option needs. */
        long long wholeNumber (const std::string& option, const std::string& text, long long minimum, long long maximum, const char* what)
        {
            // The message is built first so that both failures below give the same text, e.g.
            // ("--port", "70000", 0, 65535, "a port number") refuses with: --port needs a port
            // number from 0 to 65535, not "70000".
            const auto needs = option + " needs " + what + " from " + std::to_string (minimum) + " to " + std::to_string (maximum) + ", not \"" + text + "\".";

            // Only digits pass, so a sign, spaces or "1e3" are refused here rather than half-read
            // by stoll. At most 18 digits keeps the value below the long long limit (about
            // 9.2e18), so stoll cannot throw.
            if (text.empty() || text.size() > 18 || text.find_first_not_of ("0123456789") != std::string::npos)
                refuse (needs);

            const auto value = std::stoll (text);
            if (value < minimum || value > maximum)
                refuse (needs);

            return value;
        }

        Step step (const std::string& option, const std::string& name)
        {
            try
            {
                return stepFromName (name);
            }
            catch (const std::invalid_argument&)
            {
                // refuse never returns, so the function needs no return after the catch; the error
                // from stepFromName is replaced by one that names the option and lists the steps.
                refuse (option + " names the step \"" + name + "\", which does not exist. The steps are: challenge login check create chunk complete confirm abandon.");
            }
        }

        /** N[:STEP,...] of --slow, --trickle and --slow-read: a number from 0 to maximum
            (`what` it is), then the steps it applies to. */
        void parseNumberForSteps (const std::string& option, const std::string& text, long long maximum, const char* what, int& number, std::set<Step>& steps)
        {
            // With no colon, substr (0, npos) takes the whole text and no steps are added, e.g.
            // "250:login,chunk" gives 250 with login and chunk, while "250" gives 250 alone.
            const auto colon = text.find (':');
            number = static_cast<int> (wholeNumber (option, text.substr (0, colon), 0, maximum, what));

            // A trailing comma ends the loop ("login," adds only login), but an empty piece in the
            // middle ("login,,chunk") reaches step with "" and is refused. The set is never
            // cleared, so a second --slow adds its steps to the first one's while its number
            // replaces the first one's.
            for (auto rest = colon == std::string::npos ? std::string() : text.substr (colon + 1); ! rest.empty();)
            {
                const auto comma = rest.find (',');
                steps.insert (step (option, rest.substr (0, comma)));
                rest = comma == std::string::npos ? std::string() : rest.substr (comma + 1);
            }
        }

        // E.g. "chunk=503:busy" gives equals 5 and colon 9, so status "503" and body "busy". The
        // search for the colon starts at '=', so the body may hold more colons, and a later
        // --reply for the same step replaces this one.
        void parseReply (Options& options, const std::string& text)
        {
            const auto equals = text.find ('=');
            if (equals == std::string::npos)
                refuse ("--reply needs STEP=STATUS[:BODY], not \"" + text + "\".");

            const auto colon = text.find (':', equals);
            CannedReply reply;
            reply.status = static_cast<int> (wholeNumber ("--reply", text.substr (equals + 1, colon == std::string::npos ? std::string::npos : colon - equals - 1), 100, 599, "an HTTP status"));
            reply.body = colon == std::string::npos ? std::string() : text.substr (colon + 1);
            options.cannedReplies[step ("--reply", text.substr (0, equals))] = reply;
        }

        /** The password in the file: its first line, without the line end. */
        std::string passwordFromFile (const std::string& file)
        {
            // Opened in binary mode, so a Windows line end leaves a '\r' on the line, which is cut
            // below.
            std::ifstream in (file, std::ios::binary);
            if (! in)
                refuse ("--password-file cannot read \"" + file + "\": " + std::strerror (errno) + ".");

            std::string password;
            std::getline (in, password);
            if (! password.empty() && password.back() == '\r')
                password.pop_back();

            // An empty first line is refused rather than read as "no login".
            if (password.empty())
                refuse ("--password-file found no password on the first line of \"" + file + "\".");

            return password;
        }
    } // namespace

    const char* usage()
    {
        return usageText;
    }

    // The environment is read only through the function passed in, and only when neither password
    // option is given.
    Request parse (const std::vector<std::string>& arguments,
                   const std::function<std::optional<std::string> (const char*)>& environment)
    {
        Request request;
        auto& options = request.options;
        // The defaults are set before the loop, so any option can override them; --quiet turns
        // printing off.
        options.port = 3780;
        options.printRequests = true;

        std::optional<std::string> password, passwordFile;

        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];
            // value() moves the loop index past the argument it returns, so that argument is never
            // read as an option: "--store --quiet" stores into a folder named "--quiet".
            const auto value = [&]() -> std::string
            {
                if (i + 1 >= arguments.size())
                    refuse (argument + " needs a value.");
                return arguments[++i];
            };

            // --help does not stop the loop, so an unknown option after it is still refused.
            if (argument == "--help" || argument == "-h")
                request.showHelp = true;
            else if (argument == "--store")
                options.store = value();
            else if (argument == "--port")
                options.port = static_cast<int> (wholeNumber ("--port", value(), 0, 65535, "a port number"));
            else if (argument == "--host")
                options.host = value();
            else if (argument == "--password")
                password = value();
            else if (argument == "--password-file")
                passwordFile = value();
            else if (argument == "--cert")
                options.certificateFile = value();
            else if (argument == "--key")
                options.privateKeyFile = value();
            else if (argument == "--refuse-password")
                options.refusePassword = true;
            else if (argument == "--protocol-version")
                options.protocolVersion = static_cast<int> (wholeNumber ("--protocol-version", value(), 0, std::numeric_limits<int>::max(), "a whole number"));
            else if (argument == "--cut-chunk")
                options.cutChunkShort = true;
            else if (argument == "--lose-completion-reply")
                options.loseCompletionReply = true;
            else if (argument == "--slow")
                parseNumberForSteps ("--slow", value(), 3600000, "a time in milliseconds", options.slowReplyMs, options.slowSteps);
            else if (argument == "--trickle")
                parseNumberForSteps ("--trickle", value(), 3600000, "a time in milliseconds", options.trickleReplyMs, options.trickleSteps);
            else if (argument == "--slow-read")
            {
                // The rate is given in KiB and kept in bytes: 64 becomes 65536 bytes a second, and
                // the maximum 1048576 becomes 2^30, which still fits an int.
                parseNumberForSteps ("--slow-read", value(), 1048576, "a rate in kibibytes a second", options.slowReadBytesPerSecond, options.slowReadSteps);
                options.slowReadBytesPerSecond *= 1024;
            }
            else if (argument == "--reply")
                parseReply (options, value());
            else if (argument == "--reload-warning")
                options.reloadWarning = value();
            else if (argument == "--quiet")
                options.printRequests = false;
            else
                refuse ("\"" + argument + "\" is not an option of kalvor-fakemodule.");
        }

        // Help returns before the checks below, so "--help" alone succeeds without --store.
        if (request.showHelp)
            return request;

        if (options.store.empty())
            refuse ("--store is required: the folder where completed kits are stored.");

        // Refuses when only one of the certificate and the key is given.
        if (options.certificateFile.empty() != options.privateKeyFile.empty())
            refuse ("--cert and --key go together.");

        if (password && passwordFile)
            refuse ("Give the password either with --password or with --password-file, not both.");

        // The file comes first, then --password, then the environment variable; a value from the
        // environment is taken as it is, with no trimming.
        if (passwordFile)
            options.password = passwordFromFile (*passwordFile);
        else if (password)
            options.password = *password;
        else if (const auto fromEnvironment = environment (passwordVariable))
            options.password = *fromEnvironment;

        return request;
    }
} // namespace kalvor::fakemodule::commandline
