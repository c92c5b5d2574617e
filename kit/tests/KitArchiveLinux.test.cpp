// Kit archives read back by another program than the framework: Debian's unzip.

#include "kit/KitArchive.h"

#include "app/Utf8Paths.h"
#include "app/Utf8Text.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

namespace
{
    /** What `unzip -l` lists: the entry names, in archive order. */
    std::vector<std::string> unzipListing (const std::filesystem::path& archive)
    {
        // Runs Debian's unzip as a separate process. A failed start or a non-zero exit is recorded
        // as a test failure with the output attached, and parsing still goes on.
        juce::ChildProcess unzip;
        EXPECT_TRUE (unzip.start (juce::StringArray { "unzip", "-l", kalvor::studio::juceTextOf (archive) }));
        const auto output = unzip.readAllProcessOutput();
        EXPECT_EQ (unzip.getExitCode(), 0u) << output;

        // Rows between the two dashed rules: length, date, time, name.
        std::vector<std::string> names;
        // unzip -l prints a dashed rule above and below the entry rows, so each rule toggles
        // collection and the totals line after the second rule is skipped.
        bool inTable = false;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            if (line.trim().startsWith ("---------"))
            {
                inTable = ! inTable;
                continue;
            }

            if (! inTable)
                continue;

            auto name = line.trim();
            // Dropping three space-separated columns leaves the name. trimStart absorbs padding
            // runs, and a name with inner spaces survives because only three cuts are made.
            for (int column = 0; column < 3; ++column)
                name = name.fromFirstOccurrenceOf (" ", false, false).trimStart();

            names.push_back (name.toStdString());
        }

        return names;
    }
} // namespace

TEST (KitArchiveUnzip, DebiansUnzipListsTheEntriesTheFrameworkReads)
{
    const kalvor::testsupport::TestFolder root ("archive-unzip");
    kalvor::testsupport::writeFile (root / "export" / "default.map.json", "{\"instruments\": []}");
    kalvor::testsupport::writeTestPng (root / "export" / "images" / "default" / "kick.png");
    kalvor::testsupport::writeTestWav (root / "export" / "Snare" / "Snare-1.wav", 44100);

    double progress = -1.0;
    kalvor::studio::writeKitArchive (kalvor::studio::fileOf (root / "export"), kalvor::studio::fileOf (root / "Rock.kit-zip"), false, progress, {});

    // JUCE's own reader gives the reference names that unzip's listing must match in order and
    // spelling.
    juce::ZipFile zip (kalvor::studio::fileOf (root / "Rock.kit-zip"));
    std::vector<std::string> names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.push_back (zip.getEntry (i)->filename.toStdString());

    // Three files were written, so there must be three entries; this also keeps an empty archive
    // from passing as two equal empty lists.
    ASSERT_EQ (names.size(), 3u);
    EXPECT_EQ (unzipListing (root / "Rock.kit-zip"), names);
}
