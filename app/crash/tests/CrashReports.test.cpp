// Crashes and their reports as a user meets them: a studio crashes or is killed, and the
// next start (another fixture studio process) builds the report archive and offers it.

#include "app/crash/tests/CrashTestHelpers.h"
#include "app/crash/tests/FixtureStudio.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/wait.h>

using namespace kalvor::studio::crash::testing;

namespace
{
    // Fixed opening of README.txt in a report archive; the crashed-run test checks that the
    // archive's README begins with it.
    const char* const readmeStart = "Kalvor Studio diagnostic report\n\nSend this ZIP privately to the Kalvor tester coordinator.";

    /** An xdg-open stand-in that records what it was asked to open. */
    struct FakeFileManager
    {
        kalvor::testsupport::TestFolder folder { "fake-xdg-open" };

        FakeFileManager()
        {
            // The script appends its first argument and a newline to opened.txt, so each open
            // request adds one line; owner_exec is added so a PATH lookup can run it.
            kalvor::testsupport::writeFile (folder / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + kalvor::studio::utf8Of (folder / "opened.txt") + "\"\n");
            std::filesystem::permissions (folder / "xdg-open", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        }

        std::map<std::string, std::string> environment (const char* answer) const
        {
            // Putting the script's folder ahead of the inherited PATH makes the studio find this
            // xdg-open first; KALVOR_FIXTURE_ANSWER carries the answer the fixture studio is to
            // give, reveal in both uses here.
            return { { "PATH", kalvor::studio::utf8Of (folder.path()) + ":" + std::getenv ("PATH") }, { "KALVOR_FIXTURE_ANSWER", answer } };
        }

        juce::String opened() const
        {
            // Stays empty until the script has run, since a missing file loads as an empty string.
            return kalvor::studio::fileOf (folder / "opened.txt").loadFileAsString();
        }
    };

    /** Waits, while draining the studio's output, until the condition holds. */
    template <typename Condition>
    bool waitUntil (FixtureStudio& studio, Condition condition)
    {
        // Output is read before each check, so lines the studio prints while the condition is
        // polled reach its transcript for failure messages.
        return kalvor::testsupport::waitForCondition ([&]
                                                      {
                                                          studio.readAvailableOutput();
                                                          return condition(); });
    }

    bool killedBy (const std::optional<int>& status, int signal)
    {
        // A missing status or a normal exit both count as false.
        return status.has_value() && WIFSIGNALED (*status) && WTERMSIG (*status) == signal;
    }

    void quitNormally (FixtureStudio& studio)
    {
        studio.send ("quit");
        // A clean quit needs both the FINISHED line and exit code 0.
        EXPECT_TRUE (studio.waitForLine ("FINISHED").has_value()) << studio.transcript();
        const auto status = studio.waitForExit();
        EXPECT_TRUE (status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << studio.transcript();
    }
} // namespace

TEST (CrashReports, CrashedStudioLeavesADumpThatTheNextStartOffersOnce)
{
    const struct
    {
        const char* how;
        // Both paths must lead to the same outcome: a fault raised inside the studio, and a
        // SIGSEGV sent to it by kill.
        bool faultOnMessageThread;
    } cases[] = { { "a fault on the message thread", true }, { "SIGSEGV sent from outside", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // Leftover sessions or reports from the previous case would add their own boxes and
        // archives, so each case starts from empty folders.
        sessionsFolder().deleteRecursively();
        reportsFolder().deleteRecursively();

        FixtureStudio crashing;
        const auto session = crashing.waitForLine ("SESSION ");
        ASSERT_TRUE (session.has_value()) << crashing.transcript();
        const juce::File folder (*session);

        if (c.faultOnMessageThread)
            crashing.send ("crash");
        else
            crashing.kill (SIGSEGV);

        // The process must still die by SIGSEGV after its handler runs. The finished dump replaces
        // the .partial file, and a dump of 16 MiB or more fails with the note that it carries more
        // than stacks.
        EXPECT_TRUE (killedBy (crashing.waitForExit(), SIGSEGV)) << crashing.transcript();
        EXPECT_TRUE (folder.getChildFile ("crash.dmp").getSize() > 0);
        EXPECT_FALSE (folder.getChildFile ("crash.dmp.partial").exists());
        EXPECT_FALSE (folder.getChildFile ("clean-shutdown").exists());
        EXPECT_LT (folder.getChildFile ("crash.dmp").getSize(), 16 * 1024 * 1024) << "the dump carries more than stacks";

        const auto description = folder.getChildFile ("windows-crash.txt").loadFileAsString();
        // Same format as writeCrashDescription: SIGSEGV's 11 shown as 0xb, followed by this
        // child's process id.
        EXPECT_TRUE (description.startsWith ("Unhandled Windows exception: 0xb\r\nProcess: " + juce::String (crashing.processId()) + "\r\nThread: ")) << description;

        if (c.faultOnMessageThread)
        {
            // For a fault on the message thread, the thread id equals the process id, as the main
            // thread's does on Linux.
            EXPECT_TRUE (description.endsWith ("Thread: " + juce::String (crashing.processId()) + "\r\n")) << description;
        }

        // gdb is optional. When it is present, the dump must load as a core with a non-empty
        // stack, and the in-process fault must show fixtureCrashOnMessageThread in the backtrace.
        if (juce::File ("/usr/bin/gdb").existsAsFile())
        {
            const auto backtrace = runCommand ("gdb -nx -batch -ex bt '" + FixtureStudio::executable() + "' '"
                                               + folder.getChildFile ("crash.dmp").getFullPathName().toStdString() + "' 2>&1");
            EXPECT_NE (backtrace.find ("#0 "), std::string::npos) << backtrace;
            EXPECT_EQ (backtrace.find ("No stack."), std::string::npos) << backtrace;

            if (c.faultOnMessageThread)
            {
                EXPECT_NE (backtrace.find ("fixtureCrashOnMessageThread"), std::string::npos) << backtrace;
            }
        }
        else
        {
            std::cout << "gdb is not installed: the backtrace of crash.dmp is not checked\n";
        }

        // The next start writes the archive at once (a dump exists) and offers it.
        FakeFileManager fileManager;
        // This start has the script on PATH and the answer reveal, so after the box it asks
        // xdg-open to open the reports folder.
        FixtureStudio next (fileManager.environment ("reveal"));
        const auto box = next.waitForLine ("BOX ");
        ASSERT_TRUE (box.has_value()) << next.transcript();
        // A box line is the title, the message and the comma-separated buttons, joined by |;
        // newlines in the message appear as literal \n escapes.
        EXPECT_EQ (*box, "Previous session report ready|A diagnostic ZIP is ready for a previous Studio session that did not finish normally."
                         "\\n\\nThis can happen after a crash, a forced quit, or stopping the debugger."
                         "\\n\\nNothing is sent automatically. You can find the reports later in Help > Show crash reports folder.|Reveal report,Later");
        ASSERT_TRUE (next.waitForLine ("IDLE").has_value()) << next.transcript();

        const auto archive = archiveOf (folder.getFileName());
        // With a dump present, the archive holds four entries in this order: the dump under
        // native/, and the crash description stored as windows-exception.txt.
        EXPECT_EQ (zipEntryNames (archive), (std::vector<std::string> { "build-and-session.json", "README.txt", "native/crash.dmp", "windows-exception.txt" }));

        const auto build = juce::JSON::parse (zipEntryText (archive, "build-and-session.json"));
        // The build file keeps every session.json key and then appends two, in this order.
        auto expectedKeys = sessionKeys;
        expectedKeys.push_back ("nativeCrashReportAvailable");
        expectedKeys.push_back ("archiveCreatedUtc");
        EXPECT_EQ (jsonKeys (build), expectedKeys);
        EXPECT_TRUE (static_cast<bool> (build["nativeCrashReportAvailable"]));
        EXPECT_EQ (build["sessionId"].toString(), folder.getFileName());

        const auto readme = zipEntryText (archive, "README.txt");
        EXPECT_TRUE (readme.startsWith (readmeStart));
        EXPECT_TRUE (readme.contains ("\n\nThe native crash report is included. Build details identify the executable and matching private symbols.\n\n"));
        // The README uses LF line ends only, unlike the CRLF marker and description files.
        EXPECT_FALSE (readme.contains ("\r"));
        EXPECT_EQ (zipEntryText (archive, "windows-exception.txt"), description);

        // The marker's text records that the archive was offered. The session folder itself is
        // kept, and recovery.json notes that a native report exists.
        EXPECT_EQ (markerOf (folder.getFileName()).loadFileAsString(), "offered to user\r\n");
        EXPECT_TRUE (static_cast<bool> (readJson (folder.getChildFile ("recovery.json"))["hasNativeReport"]));
        EXPECT_TRUE (folder.isDirectory()) << "session folders of crashed runs are kept";
        EXPECT_TRUE (waitUntil (next, [&]
                                { return fileManager.opened() == reportsFolder().getFullPathName() + "\n"; }))
            << fileManager.opened() << next.transcript();
        quitNormally (next);

        // A third start finds the marker already written and shows no box, so each report is
        // offered only once.
        FixtureStudio third;
        ASSERT_TRUE (third.waitForLine ("IDLE").has_value()) << third.transcript();
        EXPECT_TRUE (third.linesStartingWith ("BOX ").empty()) << third.transcript();
        quitNormally (third);
    }
}

TEST (CrashReports, AbortIsCaughtAndStillEndsTheStudio)
{
    FixtureStudio aborting;
    const auto session = aborting.waitForLine ("SESSION ");
    ASSERT_TRUE (session.has_value()) << aborting.transcript();

    // abort raises SIGABRT. The handler still writes a dump and a description with 0x6, and no
    // dump error, before the process dies by that same signal.
    aborting.send ("abort");
    EXPECT_TRUE (killedBy (aborting.waitForExit(), SIGABRT)) << aborting.transcript();

    const juce::File folder (*session);
    EXPECT_TRUE (folder.getChildFile ("crash.dmp").getSize() > 0);
    EXPECT_TRUE (folder.getChildFile ("windows-crash.txt").loadFileAsString().startsWith ("Unhandled Windows exception: 0x6\r\n"));
    EXPECT_FALSE (folder.getChildFile ("windows-dump-error.txt").exists());
}

TEST (CrashReports, KilledStudioIsReportedWithoutADumpOnceItHasBeenGoneLongEnough)
{
    FixtureStudio killed;
    const auto session = killed.waitForLine ("SESSION ");
    ASSERT_TRUE (session.has_value()) << killed.transcript();
    const juce::File folder (*session);
    // SIGKILL cannot be caught, so this session ends with no dump or description at all.
    killed.kill (SIGKILL);
    EXPECT_TRUE (killedBy (killed.waitForExit(), SIGKILL));

    // The first check only notes when the folder was found ...
    const auto started = juce::Time::currentTimeMillis();
    FixtureStudio next;
    const auto recoveryFile = folder.getChildFile ("recovery.json");
    ASSERT_TRUE (waitUntil (next, [&]
                            { return recoveryFile.existsAsFile(); }))
        << next.transcript();

    // discoveredMs must fall between the moment before the studio started and now, and must be the
    // file's only key; no archive exists yet.
    const auto discovered = static_cast<juce::int64> (readJson (recoveryFile)["discoveredMs"]);
    EXPECT_GE (discovered, started);
    EXPECT_LE (discovered, juce::Time::currentTimeMillis());
    EXPECT_EQ (jsonKeys (readJson (recoveryFile)), (std::vector<std::string> { "discoveredMs" }));
    EXPECT_FALSE (archiveOf (folder.getFileName()).exists());

    // ... and a later check, once 15 seconds have passed since then, reports it.
    const auto longAgo = juce::Time::currentTimeMillis() - 16000;
    // Moving discoveredMs back 16 s, past the 15 s wait, lets the still-running studio report the
    // folder on a later check, with no restart.
    writeRecovery (folder, "{\"discoveredMs\": " + juce::String (longAgo) + "}");

    const auto box = next.waitForLine ("BOX ");
    ASSERT_TRUE (box.has_value()) << next.transcript();
    EXPECT_TRUE (juce::String (*box).startsWith ("Previous session report ready|")) << *box;
    ASSERT_TRUE (next.waitForLine ("IDLE").has_value()) << next.transcript();

    const auto archive = archiveOf (folder.getFileName());
    // Without a dump, the archive has only two entries and its README says no native report was
    // available.
    EXPECT_EQ (zipEntryNames (archive), (std::vector<std::string> { "build-and-session.json", "README.txt" }));
    EXPECT_FALSE (static_cast<bool> (juce::JSON::parse (zipEntryText (archive, "build-and-session.json"))["nativeCrashReportAvailable"]));
    EXPECT_TRUE (zipEntryText (archive, "README.txt").contains ("\n\nStudio did not finish its previous session normally. No native crash report was available when this ZIP was created."));

    // hasNativeReport is added as a real bool false, and discoveredMs keeps the rewound value
    // rather than being refreshed.
    const auto recovery = readJson (recoveryFile);
    EXPECT_EQ (jsonKeys (recovery), (std::vector<std::string> { "discoveredMs", "hasNativeReport" }));
    EXPECT_EQ (static_cast<juce::int64> (recovery["discoveredMs"]), longAgo);
    EXPECT_TRUE (recovery["hasNativeReport"].isBool());
    EXPECT_FALSE (static_cast<bool> (recovery["hasNativeReport"]));
    EXPECT_TRUE (markerOf (folder.getFileName()).existsAsFile());
    quitNormally (next);
}

TEST (CrashReports, EarlierSessionFoldersAreReportedByTheirOwnRules)
{
    const auto now = juce::Time::currentTimeMillis();
    // mismatch names another session in its session.json and gets no recovery file. broken has
    // unparsable JSON and is left alone with its files kept. closed has a clean-shutdown file and
    // is deleted.
    const auto mismatch = makeEarlierSession ("mismatch", sessionJsonFor ("someone-else"));
    const auto broken = makeEarlierSession ("broken", "{\"sessionId\": ");
    const auto closed = makeEarlierSession ("closed", sessionJsonFor ("closed"));
    closed.getChildFile ("clean-shutdown").replaceWithText ("closed normally\r\n");

    const auto clockSetBack = makeEarlierSession ("clock-set-back", sessionJsonFor ("clock-set-back"));
    // A discoveredMs about eleven and a half days ahead of now still gets reported; a time in the
    // future does not hold the report back.
    writeRecovery (clockSetBack, "{\"discoveredMs\": " + juce::String (now + 1000000000) + "}");

    // Reported earlier without a dump and offered; a dump has shown up since.
    const auto dumpLater = makeEarlierSession ("dump-later", sessionJsonFor ("dump-later"));
    // dump-later already has an archive and a marker from a report without a dump. Its new
    // crash.dmp makes the studio rebuild the archive with native/crash.dmp, set hasNativeReport
    // true, and offer it again.
    writeRecovery (dumpLater, "{\"discoveredMs\": 1, \"hasNativeReport\": false}");
    dumpLater.getChildFile ("crash.dmp").replaceWithText ("core bytes");
    reportsFolder().createDirectory();
    archiveOf ("dump-later").replaceWithText ("old archive");
    markerOf ("dump-later").create();

    // An empty archive file is rebuilt as a full two-entry ZIP.
    const auto emptyArchive = makeEarlierSession ("empty-archive", sessionJsonFor ("empty-archive"));
    writeRecovery (emptyArchive, "{\"discoveredMs\": 1, \"hasNativeReport\": false}");
    archiveOf ("empty-archive").create();

    // offered has a non-empty archive, a marker and no dump, so its archive is left untouched and
    // it adds nothing to the box.
    const auto offered = makeEarlierSession ("offered", sessionJsonFor ("offered"));
    writeRecovery (offered, "{\"discoveredMs\": 1, \"hasNativeReport\": false}");
    archiveOf ("offered").replaceWithText ("offered archive");
    markerOf ("offered").create();

    FakeFileManager fileManager;
    FixtureStudio studio (fileManager.environment ("reveal"));
    const auto box = studio.waitForLine ("BOX ");
    ASSERT_TRUE (box.has_value()) << studio.transcript();
    // With more than one session to offer, the box switches to its plural title, message and
    // button.
    EXPECT_EQ (*box, "Previous session reports ready|Diagnostic ZIPs are ready for previous Studio sessions that did not finish normally."
                     "\\n\\nThis can happen after a crash, a forced quit, or stopping the debugger."
                     "\\n\\nNothing is sent automatically. You can find the reports later in Help > Show crash reports folder.|Reveal reports,Later");
    ASSERT_TRUE (studio.waitForLine ("IDLE").has_value()) << studio.transcript();

    EXPECT_FALSE (mismatch.getChildFile ("recovery.json").exists());
    EXPECT_FALSE (broken.getChildFile ("recovery.json").exists());
    EXPECT_TRUE (broken.getChildFile ("session.json").existsAsFile());
    EXPECT_FALSE (closed.exists());

    EXPECT_EQ (zipEntryNames (archiveOf ("clock-set-back")), (std::vector<std::string> { "build-and-session.json", "README.txt" }));
    EXPECT_EQ (zipEntryNames (archiveOf ("dump-later")), (std::vector<std::string> { "build-and-session.json", "README.txt", "native/crash.dmp" }));
    EXPECT_EQ (zipEntryText (archiveOf ("dump-later"), "native/crash.dmp"), "core bytes");
    EXPECT_TRUE (static_cast<bool> (readJson (dumpLater.getChildFile ("recovery.json"))["hasNativeReport"]));
    EXPECT_EQ (zipEntryNames (archiveOf ("empty-archive")), (std::vector<std::string> { "build-and-session.json", "README.txt" }));
    EXPECT_EQ (archiveOf ("offered").loadFileAsString(), "offered archive");

    // Each archive written in this run gets the marker text; offered is excluded because its
    // marker stays the empty file created above.
    for (const auto* name : { "clock-set-back", "dump-later", "empty-archive" })
        EXPECT_EQ (markerOf (name).loadFileAsString(), "offered to user\r\n") << name;

    EXPECT_TRUE (waitUntil (studio, [&]
                            { return fileManager.opened() == reportsFolder().getFullPathName() + "\n"; }))
        << fileManager.opened() << studio.transcript();
    quitNormally (studio);
}

TEST (CrashReports, AReportWaitsUntilAQuestionAlreadyOpenIsAnswered)
{
    // KALVOR_FIXTURE_EARLIER_BOX makes the fixture open its own question at start, and the report
    // box must come after that question is answered.
    const auto earlier = makeEarlierSession ("waits-for-question", sessionJsonFor ("waits-for-question"));
    writeRecovery (earlier, "{\"discoveredMs\": 1, \"hasNativeReport\": false}");

    // The studio asks something at start; the report comes after it, never over it.
    FixtureStudio studio (std::map<std::string, std::string> { { "KALVOR_FIXTURE_EARLIER_BOX", "1" } });
    const auto first = studio.waitForLine ("BOX ");
    ASSERT_TRUE (first.has_value()) << studio.transcript();
    EXPECT_TRUE (juce::String (*first).startsWith ("Earlier question|")) << *first;

    const auto second = studio.waitForLine ("BOX ");
    ASSERT_TRUE (second.has_value()) << studio.transcript();
    EXPECT_TRUE (juce::String (*second).startsWith ("Previous session report ready|")) << *second;
    ASSERT_TRUE (studio.waitForLine ("IDLE").has_value()) << studio.transcript();
    // An OVERLAP line would mean two boxes were open at once.
    EXPECT_TRUE (studio.linesStartingWith ("OVERLAP ").empty()) << studio.transcript();
    quitNormally (studio);

    // This test's session folder, archive and marker sit in the shared sessions and reports
    // folders, so they are removed to keep later tests' boxes and archives unaffected.
    earlier.deleteRecursively();
    archiveOf ("waits-for-question").deleteFile();
    markerOf ("waits-for-question").deleteFile();
}
