// Crash collection in the studio executable as a user meets it: the studio runs with a
// home folder of its own, ends normally, crashes or is killed from outside, and is
// started again, which finds the earlier run and offers its report.

#include "app/crash/CrashHelperProtocol.h"
#include "app/crash/tests/CrashTestHelpers.h"
#include "app/tests/StudioExecutable.h"

#include "app/Utf8Text.h"

#include <gtest/gtest.h>
#include <iostream>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <regex>

using namespace kalvor::testsupport;
using namespace kalvor::testsupport::studioexecutable;
using namespace kalvor::studio::crash::testing;

namespace
{
    constexpr const char* reportBoxTitle = "Previous session report ready";

    /** What a run records when its crash helper did not say it was ready in time. */
    const juce::String helperTimeOut ("Initialising the crash helper failed (Windows error "
                                      + juce::String (kalvor::studio::crash::statusTimedOut) + ")");

    class StudioCrashReports : public ::testing::Test
    {
    protected:
        StudioHome home;

        juce::File crashReports() const
        {
            return kalvor::studio::fileOf (home.settingsFolder() / "crash-reports");
        }

        juce::File sessions() const { return crashReports().getChildFile ("Sessions"); }

        juce::File archiveNamed (const juce::String& sessionId) const
        {
            return crashReports().getChildFile ("Reports").getChildFile ("KalvorStudio-report-" + sessionId + ".zip");
        }

        juce::File markerNamed (const juce::String& sessionId) const
        {
            return crashReports().getChildFile ("Presented").getChildFile ("KalvorStudio-report-" + sessionId);
        }

        /** The end of what the runs so far wrote to their output, for failure messages. */
        std::string output() const
        {
            const auto text = kalvor::studio::fileOf (outputFile (home.path())).loadFileAsString();
            return "studio output:\n" + text.getLastCharacters (4000).toStdString();
        }

        /** Starts the studio and waits until it is up. It shows its main window only after
            crash collection has been set up, so from then on its crash handlers are armed. */
        std::unique_ptr<SpawnedProcess> startStudio()
        {
            auto studio = start (home);
            EXPECT_NE (waitForWindowTitled (mainWindowTitle, studio->processId(), startTimeout), 0u) << output();
            return studio;
        }

        /** Starts a run that the test will crash, abort or kill: one whose crash helper is
            ready. The studio waits 5 s for its helper, a second process of its own
            executable; under Wine on a busy machine that start alone can take longer. Such
            a run records the time-out as it must, but it is not the run these tests are
            about, so it is killed, its session folder removed, and the studio started again
            (three starts at most; the last is kept, whatever its helper did). */
        std::unique_ptr<SpawnedProcess> startStudioReadyToCrash()
        {
            constexpr int maximumStarts = 3;

            for (int attempt = 1;; ++attempt)
            {
                auto studio = startStudio();
                const auto folder = sessionOf (*studio);
                const auto dumpError = folder.getChildFile ("windows-dump-error.txt").loadFileAsString();

                if (! dumpError.startsWith (helperTimeOut))
                    return studio;

                std::cout << "start " << attempt << ": " << dumpError.trimEnd() << "\n";

                if (attempt == maximumStarts)
                    return studio;

                studio->killAbruptly();
                EXPECT_TRUE (endedByKill (studio->waitForExit())) << output();
                folder.deleteRecursively();
            }
        }

        /** The session folder whose "session.json" names that run. */
        juce::File sessionOf (const SpawnedProcess& studio) const
        {
            for (const auto& folder : sessions().findChildFiles (juce::File::findDirectories, false))
                if (static_cast<int> (readJson (folder.getChildFile ("session.json"))["processId"]) == studio.processId())
                    return folder;

            return {};
        }

        /** Closes the main window as its close button would; the run must end normally. */
        void closeNormally (SpawnedProcess& studio)
        {
            ASSERT_TRUE (closeWindowsUntil (mainWindowTitle, studio.processId(), [&]
                                            { return ! studio.isRunning(); },
                                            closeTimeout))
                << output();
            EXPECT_TRUE (exitedWith (studio.waitForExit(), 0)) << output();
        }

        /** Waits for that run's report box and closes it with its window's close button,
            which answers it as "Later" does. (A typed shortcut key needs the keyboard
            focus, which nothing hands a new window on a display without a window manager.) */
        void answerReportBoxLater (SpawnedProcess& studio)
        {
            ASSERT_NE (waitForWindowTitled (reportBoxTitle, studio.processId()), 0u) << output();

            const auto boxGone = [&]
            { return findWindowsTitled (reportBoxTitle, studio.processId()).empty(); };

            ASSERT_TRUE (closeWindowsUntil (reportBoxTitle, studio.processId(), boxGone)) << output();
        }
    };

    juce::String sha256Of (const char* file)
    {
#ifdef _WIN32
        return juce::SHA256 (juce::File (file)).toHexString();
#else
        return juce::String (runCommand ("sha256sum '" + std::string (file) + "'")).upToFirstOccurrenceOf (" ", false, false);
#endif
    }

#ifdef _WIN32
    /** How SpawnedProcess::crash ends a run: an access violation, reported as Windows
        reports it; how SpawnedProcess::abortRun does, the code of a program that ended
        itself; and the signature a minidump starts with. */
    const juce::String crashCode ("0xc0000005");
    const juce::String abortCode ("0x40000015");
    const std::string dumpSignature ("MDMP");
#else
    /** How SpawnedProcess::crash and abortRun end a run: SIGSEGV and SIGABRT, reported in
        the place of a Windows exception code; and the signature an ELF core starts with. */
    const juce::String crashCode ("0xb");
    const juce::String abortCode ("0x6");
    const std::string dumpSignature ("\x7f"
                                     "ELF");

    bool gdbInstalled()
    {
        return runCommand ("command -v gdb").find ("gdb") != std::string::npos;
    }
#endif

    /** The dump of a crash is complete and names the thread that crashed, as does the
        description beside it (its "Thread:" line); `crashingThread` is that thread's id
        where the test knows it (0 where the system chose the thread). On Windows the
        minidump's exception stream is read: the thread, the code and the thread's
        registers; an ELF core is only recognised. */
    void expectDumpOfTheCrashingThread (const juce::File& folder, const juce::String& code, int crashingThread)
    {
        const auto dump = folder.getChildFile ("crash.dmp");
        EXPECT_GT (dump.getSize(), 0);
        EXPECT_FALSE (folder.getChildFile ("crash.dmp.partial").exists());

        const auto description = folder.getChildFile ("windows-crash.txt").loadFileAsString();
        EXPECT_TRUE (description.startsWith ("Unhandled Windows exception: " + code + "\r\nProcess: ")) << description;
        const auto describedThread = description.fromFirstOccurrenceOf ("\r\nThread: ", false, false).getIntValue();

        if (crashingThread != 0)
        {
            EXPECT_EQ (describedThread, crashingThread) << description;
        }

        const auto bytes = readFile (kalvor::studio::pathOf (dump));
        ASSERT_TRUE (bytes.starts_with (dumpSignature));

#ifdef _WIN32
        const auto exception = readMinidumpException (bytes);
        ASSERT_TRUE (exception.has_value()) << "the minidump has no exception stream";
        EXPECT_EQ (static_cast<int> (exception->threadId), describedThread);
        EXPECT_EQ ("0x" + juce::String::toHexString (static_cast<juce::int64> (exception->code)), code);
        EXPECT_GT (exception->contextSize, 0u) << "the crashing thread's registers are missing";
#endif
    }
} // namespace

TEST_F (StudioCrashReports, RunningStudioOwnsItsSessionFolderAndANormalCloseRemovesIt)
{
    auto studio = startStudio();
    const auto folder = sessionOf (*studio);
    ASSERT_TRUE (folder.isDirectory()) << output();
    EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(), std::regex ("[0-9a-f]{32}")));

    const auto metadata = readJson (folder.getChildFile ("session.json"));
    EXPECT_EQ (jsonKeys (metadata), sessionKeys);
    EXPECT_EQ (metadata["sessionId"].toString(), folder.getFileName());
    EXPECT_EQ (metadata["applicationVersion"].toString(), "2.2.3");
    EXPECT_EQ (metadata["executableName"].toString(), juce::File (KALVOR_STUDIO_EXECUTABLE).getFileName());
    EXPECT_EQ (metadata["executableSha256"].toString(), sha256Of (KALVOR_STUDIO_EXECUTABLE));

    closeNormally (*studio);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (sessions().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (StudioCrashReports, CrashedStudioLeavesADumpThatTheNextStartOffersOnce)
{
    auto crashing = startStudioReadyToCrash();
    const auto folder = sessionOf (*crashing);
    ASSERT_TRUE (folder.isDirectory()) << output();

    const auto crashingThread = crashing->crash();
    EXPECT_TRUE (endedByCrash (crashing->waitForExit())) << output();

    const auto dump = folder.getChildFile ("crash.dmp");
    expectDumpOfTheCrashingThread (folder, crashCode, crashingThread);
    EXPECT_LT (dump.getSize(), 16 * 1024 * 1024) << "the dump carries more of the studio's memory than its stacks";
    const auto description = folder.getChildFile ("windows-crash.txt").loadFileAsString();
    EXPECT_TRUE (description.startsWith ("Unhandled Windows exception: " + crashCode + "\r\nProcess: " + juce::String (crashing->processId()) + "\r\nThread: "))
        << description;

#ifndef _WIN32
    if (gdbInstalled())
    {
        // The crashing thread's stack unwinds through the signal frame into the studio's code.
        const auto backtrace = runCommand ("gdb -nx -batch -ex bt '" + std::string (KALVOR_STUDIO_EXECUTABLE) + "' '"
                                           + dump.getFullPathName().toStdString() + "' 2>&1");
        EXPECT_NE (backtrace.find ("#0 "), std::string::npos) << backtrace;
        EXPECT_NE (backtrace.find ("<signal handler called>"), std::string::npos) << backtrace;
    }
    else
    {
        std::cout << "gdb is not installed: the backtrace of crash.dmp is not checked\n";
    }
#endif

    // The next start writes the archive at once (a dump exists) and offers it.
    auto next = startStudio();
    answerReportBoxLater (*next);

    const auto archive = archiveNamed (folder.getFileName());
    EXPECT_EQ (zipEntryNames (archive), (std::vector<std::string> { "build-and-session.json", "README.txt", "native/crash.dmp", "windows-exception.txt" }));

    const auto build = juce::JSON::parse (zipEntryText (archive, "build-and-session.json"));
    EXPECT_EQ (build["sessionId"].toString(), folder.getFileName());
    EXPECT_TRUE (static_cast<bool> (build["nativeCrashReportAvailable"]));
    EXPECT_TRUE (zipEntryText (archive, "README.txt").contains ("\n\nThe native crash report is included."));
    EXPECT_EQ (zipEntryText (archive, "windows-exception.txt"), description);

    // The dump's entry carries the dump's own time, to the two seconds a ZIP can tell.
    {
        juce::ZipFile zip (archive);
        const auto* entry = zip.getEntry ("native/crash.dmp");
        ASSERT_NE (entry, nullptr);
        const auto dumpTime = dump.getLastModificationTime();
        EXPECT_LE (entry->fileTime, dumpTime) << entry->fileTime.toISO8601 (true) << " for " << dumpTime.toISO8601 (true);
        EXPECT_GT (entry->fileTime, dumpTime - juce::RelativeTime::seconds (2)) << entry->fileTime.toISO8601 (true) << " for " << dumpTime.toISO8601 (true);
    }

    EXPECT_TRUE (waitForCondition ([&]
                                   { return markerNamed (folder.getFileName()).existsAsFile(); }));
    EXPECT_TRUE (static_cast<bool> (readJson (folder.getChildFile ("recovery.json"))["hasNativeReport"]));
    closeNormally (*next);

    // A third start offers nothing of that crash again. So that the end of its check can
    // be seen, a report it has not offered yet waits beside it: the box names a single
    // report, and that one's marker is the one written.
    const juce::String unofferedId ("0123456789abcdef0123456789abcdef");
    archiveNamed (unofferedId).replaceWithText ("a report of an earlier run");

    auto third = startStudio();
    answerReportBoxLater (*third);
    EXPECT_TRUE (waitForCondition ([&]
                                   { return markerNamed (unofferedId).existsAsFile(); }));
    closeNormally (*third);
    EXPECT_TRUE (folder.isDirectory()) << "the session folders of crashed runs are kept";
}

TEST_F (StudioCrashReports, AbortedStudioLeavesADumpOfTheAbortingThreadThatTheNextStartOffers)
{
    auto aborting = startStudioReadyToCrash();
    const auto folder = sessionOf (*aborting);
    ASSERT_TRUE (folder.isDirectory()) << output();

    // abort() raises no exception: on Windows only the runtime's own ending sees it.
    const auto abortingThread = aborting->abortRun();
    EXPECT_TRUE (endedByAbort (aborting->waitForExit())) << output();
    expectDumpOfTheCrashingThread (folder, abortCode, abortingThread);

    auto next = startStudio();
    answerReportBoxLater (*next);
    EXPECT_EQ (zipEntryNames (archiveNamed (folder.getFileName())), (std::vector<std::string> { "build-and-session.json", "README.txt", "native/crash.dmp", "windows-exception.txt" }));
    closeNormally (*next);
}

TEST_F (StudioCrashReports, KilledStudioIsReportedWithoutADumpOnceItHasBeenGoneLongEnough)
{
    auto killed = startStudioReadyToCrash();
    const auto folder = sessionOf (*killed);
    ASSERT_TRUE (folder.isDirectory()) << output();

    killed->killAbruptly();
    EXPECT_TRUE (endedByKill (killed->waitForExit()));

    // The next start's first check only notes when it found the folder ...
    const auto started = juce::Time::currentTimeMillis();
    auto next = startStudio();
    const auto recoveryFile = folder.getChildFile ("recovery.json");
    ASSERT_TRUE (waitForCondition ([&]
                                   { return recoveryFile.existsAsFile(); }))
        << output();
    EXPECT_EQ (jsonKeys (readJson (recoveryFile)), (std::vector<std::string> { "discoveredMs" }));
    EXPECT_GE (static_cast<juce::int64> (readJson (recoveryFile)["discoveredMs"]), started);
    EXPECT_FALSE (archiveNamed (folder.getFileName()).exists());

    // ... and one of its later checks reports the run once it has been gone for 15 seconds,
    // which the test brings about by moving the finding back in time.
    writeRecovery (folder, "{\"discoveredMs\": " + juce::String (juce::Time::currentTimeMillis() - 16000) + "}");
    answerReportBoxLater (*next);

    const auto archive = archiveNamed (folder.getFileName());
    EXPECT_EQ (zipEntryNames (archive), (std::vector<std::string> { "build-and-session.json", "README.txt" }));
    EXPECT_TRUE (zipEntryText (archive, "README.txt").contains ("\n\nStudio did not finish its previous session normally. No native crash report was available"));

    const auto recovery = readJson (recoveryFile);
    EXPECT_TRUE (recovery["hasNativeReport"].isBool());
    EXPECT_FALSE (static_cast<bool> (recovery["hasNativeReport"]));
    EXPECT_TRUE (waitForCondition ([&]
                                   { return markerNamed (folder.getFileName()).existsAsFile(); }));
    closeNormally (*next);
}

TEST_F (StudioCrashReports, CrashAfterTheHelperWasKilledLeavesOnlyTheSessionAsAKilledRunDoes)
{
    auto studio = startStudioReadyToCrash();
    const auto folder = sessionOf (*studio);
    ASSERT_TRUE (folder.isDirectory()) << output();

    // The crash helper is the studio's one child process.
    const auto helpers = childProcessIds (studio->processId());
    ASSERT_EQ (helpers.size(), 1u) << output();
    ASSERT_TRUE (killProcess (helpers.front()));

    // Nobody writes a dump now; the crash still goes on and ends the studio.
    studio->crash();
    EXPECT_TRUE (endedByCrash (studio->waitForExit())) << output();

    juce::StringArray files;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        files.add (file.getFileName());
    EXPECT_EQ (files, juce::StringArray ("session.json")) << output();
}
