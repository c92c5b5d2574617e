// The report archive's entry times, which a ZIP keeps to two seconds in local time.

#include "app/crash/CrashSessionFiles.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using namespace kalvor::studio::crash;

TEST (CrashReportArchive, NativeEntryCarriesTheDumpsTimeAtAnyTimeOfDay)
{
    kalvor::testsupport::TestFolder folder ("report-archive");
    const juce::File session (kalvor::studio::fileOf (folder / "session"));
    session.createDirectory();
    const auto dump = session.getChildFile ("crash.dmp");
    dump.replaceWithText ("core bytes");

    const auto metadata = juce::JSON::parse ("{\"schemaVersion\": 1, \"sessionId\": \"session\"}");

    // Odd seconds round down to the even second before; late seconds of the last minute
    // of a day must not spill into a 24th hour.
    const struct
    {
        int hours, minutes, seconds, expectedSeconds;
    } cases[] = { { 10, 20, 57, 56 }, { 23, 59, 59, 58 }, { 0, 0, 1, 0 }, { 12, 30, 32, 32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hours) + ":" + juce::String (c.minutes) + ":" + juce::String (c.seconds));
        ASSERT_TRUE (dump.setLastModificationTime (juce::Time (2024, 2, 14, c.hours, c.minutes, c.seconds, 0, true)));

        const auto archive = kalvor::studio::fileOf (folder / "report.zip");
        const auto before = juce::Time::getCurrentTime();
        ASSERT_EQ (writeReportArchive (session, archive, metadata, { dump }), "");

        juce::ZipFile zip (archive);
        const auto* native = zip.getEntry ("native/crash.dmp");
        ASSERT_NE (native, nullptr);
        EXPECT_EQ (native->fileTime, juce::Time (2024, 2, 14, c.hours, c.minutes, c.expectedSeconds, 0, true)) << native->fileTime.toString (true, true);

        // The entries written now carry the time of writing.
        const auto* readme = zip.getEntry ("README.txt");
        ASSERT_NE (readme, nullptr);
        EXPECT_GT (readme->fileTime, before - juce::RelativeTime::seconds (2)) << readme->fileTime.toString (true, true);
        EXPECT_LE (readme->fileTime, juce::Time::getCurrentTime()) << readme->fileTime.toString (true, true);
    }
}
