// The fake module's command line, as read by the program and as the running program
// answers it.

#include "testsupport/FakeModule.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"
#include "tools/fakemodule/CommandLine.h"
#include "tools/fakemodule/FakeModuleJson.h"
#include "tools/fakemodule/ModuleLogin.h"

#include "app/Utf8Paths.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

using kalvor::testsupport::FakeModule;
using kalvor::testsupport::SpawnedProcess;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
namespace commandline = kalvor::fakemodule::commandline;

namespace
{
    using Environment = std::map<std::string, std::string>;

    // Runs the real parser, but answers its environment lookups from the given map instead of the
    // process environment, so each test sets exactly the variables it needs; a name absent from
    // the map reads as unset.
    commandline::Request parse (std::vector<std::string> arguments, const Environment& environment = {})
    {
        return commandline::parse (arguments, [&environment] (const char* name) -> std::optional<std::string>
                                   {
                                       const auto found = environment.find (name);
                                       return found != environment.end() ? std::optional<std::string> (found->second) : std::nullopt; });
    }

    // Turns the outcome of parsing into one string: the text of the std::invalid_argument the
    // parser throws, or "accepted" when it throws nothing. A table of cases can then compare
    // refused and accepted arguments alike.
    std::string refusalOf (std::vector<std::string> arguments)
    {
        try
        {
            // The parsed request is dropped; only whether parsing throws, and with what text,
            // matters here.
            parse (arguments);
        }
        catch (const std::invalid_argument& e)
        {
            return e.what();
        }

        return "accepted";
    }

    /** The program run by hand with these arguments and environment; its output goes to a file. */
    struct ProgramRun
    {
        // Builds the command as the program from KALVOR_FAKEMODULE_PROGRAM followed by the given
        // arguments, and sends the run's output to output.txt in the run's own test folder.
        ProgramRun (const std::vector<std::string>& arguments, const SpawnedProcess::EnvironmentChanges& environment = {})
            : process ([&]
                       {
                           std::vector<std::string> command { KALVOR_FAKEMODULE_PROGRAM };
                           command.insert (command.end(), arguments.begin(), arguments.end());
                           return command; }(),
                       environment,
                       output / "output.txt")
        {
        }

        // Reads the whole output file afresh on each call, so it shows whatever the program has
        // written so far.
        std::string text() const { return kalvor::testsupport::readFile (output / "output.txt"); }

        /** The address the banner names, once it is printed; empty when the run ends first. */
        std::string address()
        {
            std::string found;
            kalvor::testsupport::waitForCondition ([&]
                                                   {
                                                       const auto banner = text();
                                                       const auto at = banner.find ("http://");
                                                       // The comma must be there too, so a banner caught
                                                       // while still being written is not taken cut short.
                                                       if (at != std::string::npos && banner.find (',', at) != std::string::npos)
                                                           found = banner.substr (at, banner.find (',', at) - at);
                                                       return ! found.empty() || ! process.isRunning(); });
            return found;
        }

        // Declared before process, so it is constructed first; the process's initializer already
        // names a file in this folder.
        TestFolder output { "fakemodule-run" };
        SpawnedProcess process;
    };

    /** The status of a login with this password at the module: 200 accepted, 401 refused. */
    int loginStatus (const std::string& address, const std::string& password)
    {
        using kalvor::fakemodule::ModuleLogin;

        // Logs in the way a sender does: it asks for a challenge, then answers with a hash built
        // from the password, the salt and the nonce. The result is 0 when either request gets no
        // reply at all.
        httplib::Client client (address);
        const auto challenge = client.Post ("/api/auth_challenge", "{}", "application/json");
        if (! challenge)
            return 0;

        const auto reply = kalvor::fakemodule::json::parseObject (challenge->body);
        // A nonce or salt missing from the reply reads as an empty string; the login is then still
        // tried.
        const auto nonce = kalvor::fakemodule::json::stringMember (*reply, "nonce").value_or ("");
        const auto salt = kalvor::fakemodule::json::stringMember (*reply, "salt").value_or ("");
        // The answer is responseHash of the nonce followed by responseHash of the password
        // followed by the salt, so the same password gives a different answer for each challenge.
        const auto answer = ModuleLogin::responseHash (nonce + ModuleLogin::responseHash (password + salt));

        const auto login = client.Post ("/api/auth_login", "{\"nonce\":\"" + nonce + "\",\"response\":\"" + answer + "\"}", "application/json");
        return login ? login->status : 0;
    }

    bool exitedWith (const std::optional<int>& status, int code)
    {
        // True only for a normal exit with that code. Both a run with no status yet and a run
        // ended by a signal (WIFEXITED false) count as false.
        return status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == code;
    }
} // namespace

// Each refusal must name the option, what it needs and the value given, word for word.
TEST (FakeModuleCommandLine, AWrongArgumentIsNamedWithWhatItNeeds)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        { { "--port", "70000" }, "--port needs a port number from 0 to 65535, not \"70000\"." },
        { { "--port", "-1" }, "--port needs a port number from 0 to 65535, not \"-1\"." },
        { { "--port", "80a" }, "--port needs a port number from 0 to 65535, not \"80a\"." },
        { { "--port", "99999999999999999999999" }, "--port needs a port number from 0 to 65535, not \"99999999999999999999999\"." },
        { { "--port" }, "--port needs a value." },
        { { "--protocol-version", "1.5" }, "--protocol-version needs a whole number from 0 to 2147483647, not \"1.5\"." },
        { { "--slow", "fast" }, "--slow needs a time in milliseconds from 0 to 3600000, not \"fast\"." },
        { { "--slow", "100:chunk,upload" }, "--slow names the step \"upload\", which does not exist. The steps are: challenge login check create chunk complete confirm abandon." },
        { { "--trickle", "100:login,upload" }, "--trickle names the step \"upload\", which does not exist. The steps are: challenge login check create chunk complete confirm abandon." },
        { { "--slow-read", "2000000:chunk" }, "--slow-read needs a rate in kibibytes a second from 0 to 1048576, not \"2000000\"." },
        { { "--reply", "check" }, "--reply needs STEP=STATUS[:BODY], not \"check\"." },
        { { "--reply", "check=OK" }, "--reply needs an HTTP status from 100 to 599, not \"OK\"." },
        { { "--reply", "check=1000:{}" }, "--reply needs an HTTP status from 100 to 599, not \"1000\"." },
        { { "--frobnicate" }, "\"--frobnicate\" is not an option of kalvor-fakemodule." },
        { { "--password", "a", "--password-file", "b" }, "Give the password either with --password or with --password-file, not both." },
        { { "--password-file", "/no/such/file" }, "--password-file cannot read \"/no/such/file\": No such file or directory." },
        { { "--cert", "c.pem" }, "--cert and --key go together." },
    };

    // Each case gets --store kits in front, so the refusal is about the case's own arguments and
    // not about the missing --store.
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.insert (arguments.begin(), { "--store", "kits" });

        // The case's first argument labels a failing expectation, so the report shows which
        // option's case broke.
        EXPECT_EQ (refusalOf (arguments), c.refusal) << c.arguments.front();
    }

    // Here the arguments are otherwise fine, yet the missing --store is refused with a sentence
    // saying what the folder is for.
    EXPECT_EQ (refusalOf ({ "--port", "3780" }), "--store is required: the folder where completed kits are stored.");
    // --help is accepted without --store.
    EXPECT_TRUE (parse ({ "--help" }).showHelp);
    // 65535, the top of the range, is accepted, while 70000 in the table is refused.
    EXPECT_EQ (parse ({ "--store", "kits", "--port", "65535" }).options.port, 65535);

    // --trickle MS:STEPS splits at the colon into a time in milliseconds and a set of named steps.
    const auto trickling = parse ({ "--store", "kits", "--trickle", "3000:check,chunk" }).options;
    EXPECT_EQ (trickling.trickleReplyMs, 3000);
    EXPECT_EQ (trickling.trickleSteps, (std::set<kalvor::fakemodule::Step> { kalvor::fakemodule::Step::check, kalvor::fakemodule::Step::chunk }));

    const auto reading = parse ({ "--store", "kits", "--slow-read", "64:chunk" }).options;
    // --slow-read takes kibibytes a second and keeps bytes a second: 64 × 1024 = 65536.
    EXPECT_EQ (reading.slowReadBytesPerSecond, 65536);
    EXPECT_EQ (reading.slowReadSteps, (std::set<kalvor::fakemodule::Step> { kalvor::fakemodule::Step::chunk }));
}

// The password sources in order of precedence: --password over --password-file over the
// environment variable, and an empty password when none is given.
TEST (FakeModuleCommandLine, PasswordComesFromAFileTheEnvironmentOrTheCommandLine)
{
    TestFolder folder;
    // Only the first line is read, and its CRLF ending is dropped, which gives "from file".
    writeFile (folder / "password.txt", "from file\r\nsecond line is ignored\n");
    // A file whose first line is empty is refused instead of giving an empty password.
    writeFile (folder / "empty.txt", "\n");
    const auto file = kalvor::studio::utf8Of (folder / "password.txt");
    const Environment environment { { commandline::passwordVariable, "from environment" } };

    // With no source at all the password is empty, which main reports in its banner as "(no
    // password)".
    EXPECT_EQ (parse ({ "--store", "kits" }).options.password, "");
    EXPECT_EQ (parse ({ "--store", "kits" }, environment).options.password, "from environment");
    EXPECT_EQ (parse ({ "--store", "kits", "--password-file", file }, environment).options.password, "from file");
    EXPECT_EQ (parse ({ "--store", "kits", "--password", "typed" }, environment).options.password, "typed");
    EXPECT_EQ (refusalOf ({ "--store", "kits", "--password-file", kalvor::studio::utf8Of (folder / "empty.txt") }),
               "--password-file found no password on the first line of \"" + kalvor::studio::utf8Of (folder / "empty.txt") + "\".");

    // The help says why the command line is the last choice.
    EXPECT_NE (std::string (commandline::usage()).find ("can be read by every user of this machine"), std::string::npos);
}

// The program's two ways of failing: bad arguments end with exit code 2 and a hint to run --help;
// a server that cannot start ends with exit code 1 and only the reason.
TEST (FakeModuleProgram, RefusesAPortOutOfRangeOrInUseWithASentence)
{
    TestFolder store ("store");

    // Refused in parsing, so the run goes through main's std::invalid_argument branch and never
    // starts a server.
    ProgramRun outOfRange ({ "--store", kalvor::studio::utf8Of (store.path()), "--port", "70000" });
    EXPECT_TRUE (exitedWith (outOfRange.process.waitForExit(), 2));
    EXPECT_EQ (outOfRange.text(), "kalvor-fakemodule: --port needs a port number from 0 to 65535, not \"70000\".\n"
                                  "Run kalvor-fakemodule --help to see the options.\n");

    // A port another module listens on stays that module's alone.
    FakeModule first;
    const auto port = first.address().substr (first.address().rfind (':') + 1);
    // This run passes parsing but fails in server.start, because the first module already holds
    // the port.
    ProgramRun second ({ "--store", kalvor::studio::utf8Of (store.path()), "--port", port });
    EXPECT_TRUE (exitedWith (second.process.waitForExit(), 1)) << second.text();
    EXPECT_EQ (second.text(), "kalvor-fakemodule: Cannot listen on 127.0.0.1 port " + port + ": port " + port + " is already in use. Stop the program that uses it or choose another port with --port.\n");
}

TEST (FakeModuleProgram, PasswordFromAFileOrTheEnvironmentStaysOutOfTheProcessList)
{
    TestFolder store ("store");
    // The password file holds the password on its first line, followed by a newline.
    writeFile (store / "secret.txt", "p\xc3\xa4ss\n");

    // Both runs use --port 0 and share only the password, so they run side by side; each run's
    // address is read back from its own banner.
    ProgramRun fromFile ({ "--store", kalvor::studio::utf8Of (store / "kits"), "--port", "0", "--password-file", kalvor::studio::utf8Of (store / "secret.txt") });
    // This run gets the password only through the variable named by commandline::passwordVariable,
    // with nothing about it on the command line.
    ProgramRun fromEnvironment ({ "--store", kalvor::studio::utf8Of (store / "kits"), "--port", "0" }, { { commandline::passwordVariable, "p\xc3\xa4ss" } });

    // For each run, the banner must say a password is required, the right password must log in
    // with 200, and a wrong one must be refused with 401.
    for (auto* run : { &fromFile, &fromEnvironment })
    {
        const auto address = run->address();
        ASSERT_FALSE (address.empty()) << run->text();
        EXPECT_NE (run->text().find ("(password required)"), std::string::npos) << run->text();
        EXPECT_EQ (loginStatus (address, "p\xc3\xa4ss"), 200);
        EXPECT_EQ (loginStatus (address, "wrong"), 401);

        // /proc/<pid>/cmdline holds the process's arguments separated by NUL bytes, and any user
        // of the machine can list them, so the password must not appear there.
        const auto commandLine = kalvor::testsupport::readFile ("/proc/" + std::to_string (run->process.processId()) + "/cmdline");
        EXPECT_EQ (commandLine.find ("p\xc3\xa4ss"), std::string::npos);
    }
}
