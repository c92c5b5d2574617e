/*
 * Tests how the names of a target's temporary files are recognised: the target's stem, "_temp",
 * lowercase hex digits with an optional "_N" counter, then the target's extension, with a leading
 * dot in the hidden form. A table of names checks each one against a given target and against any
 * target, and names made by juce::TemporaryFile are checked too. A second test shows
 * TargetTemporaryFile deleting leftover temporaries of its target when it is made, sparing any
 * file another writer has locked and any file of a different shape. It then creates and locks its
 * own temporary, which replaceTarget() moves over the target.
 */
#include "app/Temporaries.h"
#include "app/TargetTemporaryFile.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::studio::TargetTemporaryFile;
using kalvor::studio::platform::EntryLock;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (Temporaries, RecognisesTheNamesTheFrameworkGivesATargetsTemporaryFiles)
{
    // hidden asks for the dot-prefixed form, and ofTarget and temporary are the expected results
    // of the two checks.
    struct Case
    {
        const char* name;
        const char* target;
        bool hidden;
        bool ofTarget;
        bool temporary;
    };

    // For "config_tempffffff85_2.json" against config.json the parts are stem "config", "_temp",
    // hex "ffffff85", counter "_2" and ".json"; "config_temp1A.json" fails on its uppercase digit,
    // and "config_temperature.json" fails because "rature" is not hex.
    const Case cases[] = {
        { "config_temp1a2b3c.json", "config.json", false, true, true },
        { "config_tempffffff85_2.json", "config.json", false, true, true },
        { ".Snare_temp236b8bb2.k-studio", "Snare.k-studio", true, true, true },
        { ".Snare 1.5_temp9.k-studio", "Snare 1.5.k-studio", true, true, true },
        { "clean-shutdown_tempabc", "clean-shutdown", false, true, true },
        { "config_temp1a2b3c.json", "config.json", true, false, false }, // not the hidden form
        { ".Snare_temp236b8bb2.k-studio", "Kick.k-studio", true, false, true }, // another target's
        { ".Snare_temp236b8bb2.k-studio-kit", "Snare.k-studio", true, false, true },
        { "config_temp.json", "config.json", false, false, false },
        { "config_temperature.json", "config.json", false, false, false },
        { "config_temp1A.json", "config.json", false, false, false },
        { "config.json", "config.json", false, false, false },
        { "drum_tempo.wav", "drum.wav", false, false, false },
    };

    for (const auto& c : cases)
    {
        // The target check also needs the stem and extension to match, so
        // ".Snare_temp236b8bb2.k-studio-kit" is temporary but does not belong to Snare.k-studio.
        EXPECT_EQ (temporaries::isTemporaryFileNameOf (c.name, c.target, c.hidden), c.ofTarget) << c.name << " of " << c.target;
        EXPECT_EQ (temporaries::isTemporaryFileName (c.name, c.hidden), c.temporary) << c.name;
    }

    // And the framework's own names, whatever random number they carry.
    for (const auto* target : { "/tmp/config.json", "/tmp/Snare.k-studio", "/tmp/no-extension" })
        for (const bool hidden : { false, true })
        {
            // With useHiddenFile the framework adds a leading dot, and "/tmp/no-extension" covers
            // a target that has no extension.
            const juce::TemporaryFile temporary (juce::File (target), hidden ? juce::TemporaryFile::useHiddenFile : 0);
            const auto name = temporary.getFile().getFileName().toStdString();
            EXPECT_TRUE (temporaries::isTemporaryFileNameOf (name, target, hidden)) << name;
        }
}

TEST (Temporaries, AWriterClearsWhatKilledWritesOfItsTargetLeftAndNothingElse)
{
    TestFolder folder;
    const auto target = folder / "config.json";
    writeFile (target, "old");
    // A leftover of a killed write, one that another writer is still using, another target's file
    // and a name with an extra ".bak" suffix.
    writeFile (folder / "config_temp1a.json", "left by a killed write");
    writeFile (folder / "config_temp2b.json", "being written by another studio");
    writeFile (folder / "other_temp3c.json", "another target's");
    writeFile (folder / "config_temp4d.json.bak", "the user's");

    EntryLock anotherWriter;
    // While this lock is held the file counts as in use, so the writer has to leave it in place.
    ASSERT_TRUE (anotherWriter.tryLock (folder / "config_temp2b.json"));

    {
        // Making the writer clears the leftovers, and only config_temp1a.json matches the pattern
        // and is unlocked.
        TargetTemporaryFile temporary (kalvor::studio::fileOf (target), TargetTemporaryFile::Name::plain);
        EXPECT_FALSE (std::filesystem::exists (folder / "config_temp1a.json"));
        EXPECT_TRUE (std::filesystem::exists (folder / "config_temp2b.json"));
        EXPECT_TRUE (std::filesystem::exists (folder / "other_temp3c.json"));
        EXPECT_TRUE (std::filesystem::exists (folder / "config_temp4d.json.bak"));

        // Its own temporary file exists from the start, held, so no other writer clears it.
        const auto own = kalvor::studio::pathOf (temporary.getFile());
        EXPECT_TRUE (std::filesystem::is_regular_file (own));
        EntryLock other;
        // The writer holds a lock on its own file for its whole life, so a second lock attempt
        // fails.
        EXPECT_FALSE (other.tryLock (own));

        writeFile (own, "new");
        ASSERT_TRUE (temporary.replaceTarget());
    }

    EXPECT_EQ (readFile (target), "new");
    // The four entries are config.json, config_temp2b.json, other_temp3c.json and
    // config_temp4d.json.bak, because replaceTarget() moved the writer's own file onto the target.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), {}), 4) << "no temporary file of this write is left";
}
