// Session folders and the crash helper, seen across processes: each test runs the fixture
// studio as real child processes in this test's temporary HOME.

#include "app/crash/tests/CrashTestHelpers.h"
#include "app/crash/tests/FixtureStudio.h"

#include "app/Utf8Paths.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <regex>
#include <sys/wait.h>

using namespace kalvor::studio::crash::testing;

namespace
{
    // Hashes with OpenSSL, separately from the JUCE SHA256 used by sha256OfFile, so the two are
    // checked against each other; a missing file hashes as empty data.
    std::string sha256Of (const std::string& path)
    {
        juce::MemoryBlock bytes;
        juce::File (path).loadFileAsData (bytes);
        // EVP_MAX_MD_SIZE fits any digest; for SHA-256, length comes back as 32.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest (bytes.getData(), bytes.getSize(), digest, &length, EVP_sha256(), nullptr);
        return juce::String::toHexString (digest, static_cast<int> (length), 0).toStdString();
    }

    std::string linkTarget (int processId, int descriptor)
    {
        std::error_code error;
        // The error_code form returns an empty path for a missing descriptor instead of throwing;
        // the /proc layout makes this Linux-only.
        return kalvor::studio::utf8Of (std::filesystem::read_symlink ("/proc/" + std::to_string (processId) + "/fd/" + std::to_string (descriptor), error));
    }

    bool exitedNormally (const std::optional<int>& status)
    {
        // No status at all, a death by signal or a non-zero exit code each count as failure.
        return status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0;
    }
} // namespace

TEST (CrashCollection, StartedStudioOwnsItsSessionFolderAndANormalCloseRemovesIt)
{
    // Taken before the child starts, so it is a lower bound for sessionStartMs.
    const auto before = juce::Time::currentTimeMillis();
    FixtureStudio studio;
    const auto session = studio.waitForLine ("SESSION ");
    ASSERT_TRUE (session.has_value()) << studio.transcript();

    const juce::File folder (*session);
    EXPECT_EQ (folder.getParentDirectory(), sessionsFolder());
    EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(), std::regex ("[0-9a-f]{32}")));
    EXPECT_TRUE (reportsFolder().isDirectory());

    const auto text = folder.getChildFile ("session.json").loadFileAsString();
    const auto metadata = juce::JSON::parse (text);
    EXPECT_EQ (jsonKeys (metadata), sessionKeys);
    // Every line end is CR LF: some CR LF exists, and no bare LF remains once they are removed.
    EXPECT_TRUE (text.contains ("\r\n") && ! text.replace ("\r\n", "").contains ("\n"));
    EXPECT_EQ (static_cast<int> (metadata["schemaVersion"]), 1);
    EXPECT_EQ (metadata["sessionId"].toString(), folder.getFileName());
    EXPECT_EQ (metadata["applicationVersion"].toString(), "2.2.3");
    EXPECT_GE (static_cast<juce::int64> (metadata["sessionStartMs"]), before);
    EXPECT_LE (static_cast<juce::int64> (metadata["sessionStartMs"]), juce::Time::currentTimeMillis());
    EXPECT_TRUE (std::regex_match (metadata["startedUtc"].toString().toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")));
    EXPECT_TRUE (metadata["operatingSystem"].toString().isNotEmpty());
    EXPECT_EQ (metadata["executableName"].toString(), juce::File (FixtureStudio::executable()).getFileName());
    EXPECT_EQ (metadata["executableSha256"].toString().toStdString(), sha256Of (FixtureStudio::executable()));
    // The check expects a 64-bit build.
    EXPECT_EQ (static_cast<int> (metadata["pointerBits"]), 64);
    EXPECT_EQ (static_cast<int> (metadata["processId"]), studio.processId());

    // The helper: the same executable with the switch and six descriptors, which are the
    // shared block, four events and the studio's pidfd; the session folder is not among
    // what it holds.
    const auto helpers = crashHelpersOf (studio.processId());
    ASSERT_EQ (helpers.size(), 1u);
    const auto arguments = commandLineOf (helpers[0]);
    // "3" to "8" are descriptor numbers in the helper, checked one by one below.
    EXPECT_EQ (arguments, (std::vector<std::string> { FixtureStudio::executable(), "--studio-crash-helper", "3", "4", "5", "6", "7", "8" }));
    // rfind with position 0 equal to 0 means the target starts with "/memfd:".
    EXPECT_EQ (linkTarget (helpers[0], 3).rfind ("/memfd:", 0), 0u) << linkTarget (helpers[0], 3);

    for (int descriptor = 4; descriptor <= 7; ++descriptor)
        EXPECT_EQ (linkTarget (helpers[0], descriptor), "anon_inode:[eventfd]");

    EXPECT_NE (linkTarget (helpers[0], 8).find ("pidfd"), std::string::npos) << linkTarget (helpers[0], 8);

    // Every open descriptor of the helper is checked against the session folder path.
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (helpers[0]) + "/fd"))
        EXPECT_NE (kalvor::studio::utf8Of (std::filesystem::read_symlink (entry.path())), folder.getFullPathName().toStdString());

    // IDLE with no BOX lines: with no earlier runs the notifier had nothing to offer.
    ASSERT_TRUE (studio.waitForLine ("IDLE").has_value()) << studio.transcript();
    EXPECT_TRUE (studio.linesStartingWith ("BOX ").empty());

    studio.send ("quit");
    EXPECT_TRUE (studio.waitForLine ("FINISHED").has_value()) << studio.transcript();
    EXPECT_TRUE (exitedNormally (studio.waitForExit()));
    // The normal quit went through the clean-shutdown path, which removed the folder.
    EXPECT_FALSE (folder.exists());
    // The helper process is gone once finish has run.
    EXPECT_FALSE (juce::File ("/proc/" + juce::String (helpers[0])).exists());
    EXPECT_EQ (reportsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (CrashCollection, SecondStudioLeavesTheLiveSessionOfTheFirstAlone)
{
    FixtureStudio first;
    const auto firstSession = first.waitForLine ("SESSION ");
    ASSERT_TRUE (firstSession.has_value()) << first.transcript();

    // Started while the first is live, so its check of earlier runs meets the first's locked
    // folder.
    FixtureStudio second;
    const auto secondSession = second.waitForLine ("SESSION ");
    ASSERT_TRUE (secondSession.has_value()) << second.transcript();
    EXPECT_NE (*firstSession, *secondSession);

    // The second one has finished a full check of earlier runs.
    ASSERT_TRUE (second.waitForLine ("IDLE").has_value()) << second.transcript();
    EXPECT_TRUE (second.linesStartingWith ("BOX ").empty());

    const juce::File firstFolder (*firstSession);
    EXPECT_TRUE (firstFolder.getChildFile ("session.json").existsAsFile());
    // No recovery.json shows the first folder was not treated as abandoned.
    EXPECT_FALSE (firstFolder.getChildFile ("recovery.json").exists());
    EXPECT_EQ (reportsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

    second.send ("quit");
    EXPECT_TRUE (exitedNormally (second.waitForExit())) << second.transcript();
    // The second's shutdown removes only its own folder.
    EXPECT_TRUE (firstFolder.isDirectory());
    EXPECT_FALSE (juce::File (*secondSession).exists());

    first.send ("quit");
    EXPECT_TRUE (exitedNormally (first.waitForExit())) << first.transcript();
    EXPECT_FALSE (firstFolder.exists());
}

TEST (CrashCollection, HelperThatDoesNotBecomeReadyIsRecordedAndTheStudioRunsOn)
{
    // Each case makes the helper fail at a different step; the step name and code are expected
    // verbatim in the written message.
    const struct
    {
        const char* variable;
        const char* value;
        const char* step;
        int code;
    } cases[] = {
        { "KALVOR_FIXTURE_FREE_DESCRIPTORS", "3", "Preparing the crash helper", EMFILE },
        { "KALVOR_FIXTURE_HELPER", "exit", "Initialising the crash helper", 997 },
        { "KALVOR_FIXTURE_HELPER", "hang", "Initialising the crash helper", 1460 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The variable goes only into the child's environment.
        FixtureStudio studio (std::map<std::string, std::string> { { c.variable, c.value } });
        const auto session = studio.waitForLine ("SESSION ");
        ASSERT_TRUE (session.has_value()) << studio.transcript();

        const auto expected = std::string (c.step) + " failed (Windows error " + std::to_string (c.code)
                              + "). A diagnostic report can still be created, but a crash dump may be unavailable.";
        // The dump-error file ends with CR LF after the message.
        EXPECT_EQ (juce::File (*session).getChildFile ("windows-dump-error.txt").loadFileAsString().toStdString(), expected + "\r\n");
        EXPECT_TRUE (crashHelpersOf (studio.processId()).empty());

        const auto box = studio.waitForLine ("BOX ");
        ASSERT_TRUE (box.has_value()) << studio.transcript();
        // The fixture writes CR and LF as backslash escapes, so the file's trailing CR LF shows up
        // inside the message as "\\r\\n".
        EXPECT_EQ (*box, "Could not prepare crash report|Studio could not prepare a diagnostic ZIP.\\n\\n" + expected + "\\r\\n\\n\\nRestart Studio to retry. Any completed reports remain available in Help > Show crash reports folder.|OK");
        EXPECT_TRUE (studio.waitForLine ("IDLE").has_value()) << studio.transcript();
        // The failure is logged exactly once.
        EXPECT_EQ (studio.linesStartingWith ("LOG Crash reporting: " + std::string (c.step) + " failed").size(), 1u);

        studio.send ("quit");
        EXPECT_TRUE (studio.waitForLine ("FINISHED").has_value()) << studio.transcript();
        EXPECT_TRUE (exitedNormally (studio.waitForExit())) << studio.transcript();
        // Even without a working helper, a normal quit still removes the session folder.
        EXPECT_FALSE (juce::File (*session).exists());
    }
}
