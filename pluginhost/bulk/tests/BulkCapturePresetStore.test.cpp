/*
 * Exercises BulkCapturePresetStore: user presets kept in one folder, factory presets listed from
 * read-only folders, presets saved elsewhere, and a remembered list of such outside files kept in
 * the user folder. Folders builds a fresh root holding a factory and an elsewhere folder. The user
 * folder is only named, not created, so tests also see the store create it. contentsOf takes a
 * snapshot of a folder before and after a refused or failed operation. This shows that nothing was
 * added, removed or changed, including temporary files. Errors are compared as whole messages
 * through messageOf.
 */
#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "app/Utf8Paths.h"
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/BulkPresetList.h"
#include "pluginhost/bulk/PresetFileWriting.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace kalvor::pluginhost;
using kalvor::pluginhost::bulkfixtures::row;
using kalvor::pluginhost::bulkfixtures::validConfiguration;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;
using kalvor::testsupport::TestFolder;
using Listed = BulkCapturePresetStore::ListedPreset;

namespace fs = std::filesystem;

namespace
{
    // The path's bytes are taken as UTF-8, so a folder with non-ASCII characters maps to the same
    // juce::File.
    juce::File fileAt (const fs::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.c_str()));
    }

    // Only the name and plugin identity vary; everything else comes from validConfiguration, so
    // the writer accepts each result.
    BulkCaptureConfiguration named (const juce::String& name, const juce::String& plugin = "Drums", const juce::String& manufacturer = "Kalvor Test")
    {
        auto configuration = validConfiguration();
        configuration.name = name;
        configuration.mapping.plugin.name = plugin;
        configuration.mapping.plugin.manufacturer = manufacturer;
        return configuration;
    }

    void writePreset (const fs::path& file, const BulkCaptureConfiguration& configuration)
    {
        // Writes the preset bytes directly, without going through the store, so tests can set up
        // folders in any state.
        kalvor::testsupport::writeFile (file, writeBulkCapturePresetJson (configuration).toStdString());
    }

    /** Every entry of a folder with its bytes (folders and links by their kind), to show
        that nothing was added, removed or changed. */
    std::map<std::string, std::string> contentsOf (const fs::path& folder)
    {
        std::map<std::string, std::string> contents;

        // A missing folder and an empty one both give an empty map.
        if (! fs::exists (folder))
            return contents;

        for (const auto& entry : fs::directory_iterator (folder))
        {
            const auto name = kalvor::studio::utf8Of (entry.path().filename());

            // Links are tested first because is_directory and reading the file follow links.
            // Otherwise a link to a folder would be recorded as a folder and a link to a file by
            // its target's bytes.
            if (entry.is_symlink())
                contents[name] = "<link>";
            else if (entry.is_directory())
                contents[name] = "<folder>";
            else
                contents[name] = kalvor::testsupport::readFile (entry.path());
        }

        return contents;
    }

    std::vector<std::string> namesOf (const std::vector<Listed>& presets)
    {
        std::vector<std::string> names;
        for (const auto& preset : presets)
            names.push_back (preset.configuration.name.toStdString() + (preset.isFactory ? " (factory)" : ""));
        return names;
    }

    std::vector<std::string> pathsOf (const std::vector<juce::File>& files)
    {
        std::vector<std::string> paths;
        for (const auto& file : files)
            paths.push_back (file.getFullPathName().toStdString());
        return paths;
    }

    struct Folders
    {
        TestFolder root { "bulk-store" };
        // user is never created here, unlike factory and elsewhere.
        fs::path user = root / "user";
        fs::path factory = root / "factory";
        fs::path elsewhere = root / "elsewhere";

        Folders()
        {
            fs::create_directories (factory);
            fs::create_directories (elsewhere);
        }

        BulkCapturePresetStore store() const
        {
            // A store with the single factory folder; tests that need other folders construct
            // their own.
            return { fileAt (user), { fileAt (factory) } };
        }
    };
} // namespace

TEST (BulkCapturePresetStore, RefusesFoldersThatCannotHoldUserPresets)
{
    Folders folders;
    // A folder inside the factory folder, which a user folder may not be.
    const auto inside = folders.factory / "user";
    // A link whose target is the filesystem root; it must be refused like "/" itself.
    fs::create_directory_symlink ("/", folders.root / "to-root");

    struct Case
    {
        const char* what;
        juce::File user;
        std::vector<juce::File> factories;
        std::string expected;
    };

    // A blank factory entry is refused with the outside-factory message rather than skipped. Only
    // the last case constructs without an exception.
    const Case cases[] = {
        { "no user folder", juce::File(), {}, "Choose a dedicated user bulk capture preset directory" },
        { "a drive root", juce::File ("/"), {}, "Choose a dedicated user bulk capture preset directory" },
        { "a link to the root", fileAt (folders.root / "to-root"), {}, "Choose a dedicated user bulk capture preset directory" },
        { "inside a factory folder", fileAt (inside), { fileAt (folders.factory) }, "User bulk capture presets must be outside factory directories" },
        { "the factory folder itself", fileAt (folders.factory), { fileAt (folders.elsewhere), fileAt (folders.factory) }, "User bulk capture presets must be outside factory directories" },
        { "a blank factory folder", fileAt (folders.user), { juce::File() }, "User bulk capture presets must be outside factory directories" },
        { "a user folder beside the factory folder", fileAt (folders.user), { fileAt (folders.factory) }, noException },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&]
                              { BulkCapturePresetStore (c.user, c.factories); }),
                   c.expected)
            << c.what;
}

TEST (BulkCapturePresetStore, ListsReadablePresetsOnceInListOrder)
{
    Folders folders;
    writePreset (folders.factory / "drums.json", named ("drums"));
    writePreset (folders.factory / "B.json", named ("Brushes"));
    writePreset (folders.factory / "kit.json", named ("_Kit"));
    kalvor::testsupport::writeFile (folders.factory / "broken.json", "{\"schemaVersion\": 2,");
    kalvor::testsupport::writeFile (folders.factory / "deep.json", std::string (40000, '['));
    kalvor::testsupport::writeFile (folders.factory / "notes.txt", "not a preset");

    // The user folder does not exist yet: only the factory presets are listed.
    const BulkCapturePresetStore store (fileAt (folders.user), { fileAt (folders.factory), fileAt (folders.factory / ".") });
    // Broken, too deeply nested and non-.json files are left out without an error; the user
    // folder's absence is no error either.
    EXPECT_EQ (namesOf (store.listPresets()), (std::vector<std::string> { "Brushes (factory)", "drums (factory)", "_Kit (factory)" }));

    writePreset (folders.user / "mine.json", named ("Drums"));
    writePreset (folders.user / "b.json", named ("Same"));
    writePreset (folders.user / "A.json", named ("Same"));
    // link.json points at a factory preset and dangling.json points nowhere; neither is listed
    // from the user folder.
    fs::create_symlink (folders.factory / "drums.json", folders.user / "link.json");
    fs::create_symlink (folders.root / "nowhere.json", folders.user / "dangling.json");

    // Neither opened (a FIFO would hold the list for ever) nor read (4 GiB).
    ASSERT_EQ (::mkfifo ((folders.user / "fifo.json").c_str(), 0600), 0);
    kalvor::testsupport::writeFile (folders.user / "huge.json", "");
    // 4 << 30 bytes is 4 GiB of size with no data written; listing must skip the file by its size
    // instead of reading it.
    fs::resize_file (folders.user / "huge.json", std::uintmax_t (4) << 30);

    const auto listed = store.listPresets();
    // Names are ordered ignoring letter case. At equal names the factory preset comes first. The
    // two user presets named "Same" follow their file names, A.json before b.json.
    EXPECT_EQ (namesOf (listed), (std::vector<std::string> { "Brushes (factory)", "drums (factory)", "Drums", "Same", "Same", "_Kit (factory)" }));
    EXPECT_EQ (listed[3].file.getFileName(), "A.json");
    EXPECT_EQ (listed[4].file.getFileName(), "b.json");
    // The factory drums entry carries the factory path, not the user folder's link to it.
    EXPECT_EQ (listed[1].file.getFullPathName(), fileAt (folders.factory / "drums.json").getFullPathName());
}

// A preset of the folders is read only as the regular file it was listed as: a link or a
// FIFO put in its place by the time it is opened is neither followed nor waited for.
TEST (BulkCapturePresetStore, APresetSwappedAsItIsOpenedIsNotListed)
{
    Folders folders;
    writePreset (folders.elsewhere / "other.json", named ("Other"));
    // Each swap replaces this file at the moment the store opens it.
    const auto preset = folders.user / "mine.json";

    const std::pair<const char*, std::function<void()>> swaps[] = {
        { "link", [&]
          { kalvor::testsupport::replaceWithLink (preset, folders.elsewhere / "other.json"); } },
        { "fifo", [&]
          { kalvor::testsupport::replaceWithFifo (preset); } },
    };

    for (const auto& [name, swap] : swaps)
    {
        SCOPED_TRACE (name);
        // Written again each round, because the previous round removed the link or FIFO it left.
        writePreset (preset, named ("Mine"));

        // ScopedOpenSwap performs swap when preset is opened, and swapped() confirms it ran. The
        // empty list therefore shows the swapped file was refused, not that it was never reached.
        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (preset, swap);
        EXPECT_TRUE (folders.store().listPresets().empty());
        EXPECT_TRUE (swapAtOpen.swapped());
        // Removes the link or FIFO so the next round starts from a plain file.
        fs::remove (preset);
    }
}

TEST (BulkCapturePresetStore, ListOrderAndFactoryPresetForAPlugin)
{
    // Builds a ListedPreset from fields alone; these paths need not exist for comparing or
    // matching.
    const auto listed = [] (const char* name, const char* path, bool factory, const char* plugin = "Drums", const char* manufacturer = "Kalvor Test")
    { return Listed { juce::File (path), named (name, plugin, manufacturer), factory }; };

    // The names are equal ignoring case, and the factory preset sorts first although its path
    // sorts later.
    EXPECT_TRUE (comparePresetsForList (listed ("drums", "/z/a.json", true), listed ("Drums", "/a/a.json", false)));
    EXPECT_FALSE (comparePresetsForList (listed ("Drums", "/a/a.json", false), listed ("drums", "/z/a.json", true)));
    // Same name and kind: the file path decides, and A.json comes before b.json.
    EXPECT_TRUE (comparePresetsForList (listed ("Kit", "/p/A.json", false), listed ("kit", "/p/b.json", false)));
    // "Zebra" sorts before "_Kit", and a name sorts before the same name with more characters
    // after it.
    EXPECT_TRUE (comparePresetsForList (listed ("Zebra", "/a.json", false), listed ("_Kit", "/a.json", false)));
    EXPECT_TRUE (comparePresetsForList (listed ("Kit", "/a.json", false), listed ("Kit 2", "/a.json", false)));

    juce::PluginDescription description;
    description.name = "Big Drums";
    description.manufacturerName = "Acme Audio";

    struct Case
    {
        const char* what;
        std::vector<Listed> presets;
        std::optional<std::string> expected;
    };

    // The first factory preset in the given order whose plugin name and manufacturer match
    // ignoring case is returned; user presets are never returned. A blank or padded stored value
    // does not match.
    const Case cases[] = {
        { "names in other letter cases", { listed ("User", "/u.json", false, "Big Drums", "Acme Audio"), listed ("First", "/f.json", true, "BIG DRUMS", "acme audio"), listed ("Second", "/s.json", true, "Big Drums", "Acme Audio") }, "First" },
        { "a blank manufacturer never fits", { listed ("Blank", "/b.json", true, "Big Drums", " ") }, std::nullopt },
        { "only user presets", { listed ("User", "/u.json", false, "Big Drums", "Acme Audio") }, std::nullopt },
        { "stored names are not trimmed", { listed ("Padded", "/p.json", true, "Big Drums ", "Acme Audio") }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto found = findFactoryPresetForPlugin (c.presets, description);
        EXPECT_EQ (found.has_value() ? std::optional<std::string> (found->configuration.name.toStdString()) : std::nullopt, c.expected) << c.what;
    }

    description.manufacturerName = "";
    // An empty manufacturer on the plugin side matches nothing, not even a preset whose
    // manufacturer is also empty.
    EXPECT_FALSE (findFactoryPresetForPlugin ({ listed ("Blank", "/b.json", true, "Big Drums", "") }, description).has_value());
}

TEST (BulkCapturePresetStore, SaveAsRefusesBeforeWritingAndNeverLeavesATemporaryFile)
{
    Folders folders;
    const auto store = folders.store();
    const auto configuration = named ("Rock");

    // Fixtures for the refusals: an existing preset, a folder and a link under .json names, and a
    // link into the factory folder.
    writePreset (folders.elsewhere / "existing.json", named ("Old"));
    writePreset (folders.factory / "factory.json", named ("Factory"));
    fs::create_directories (folders.elsewhere / "folder.json");
    fs::create_symlink (folders.elsewhere / "existing.json", folders.elsewhere / "link.json");
    fs::create_symlink (folders.factory, folders.elsewhere / "factory-link");

    // Snapshots are taken once; every case must leave both folders byte for byte as they were,
    // with no partial or temporary file.
    const auto before = contentsOf (folders.elsewhere);
    const auto factoryBefore = contentsOf (folders.factory);

    struct Case
    {
        const char* what;
        fs::path destination;
        std::string expected;
    };

    // A blank name before .json, and .json alone, fail the same check as a .txt file.
    const Case cases[] = {
        { "a text file", folders.elsewhere / "preset.txt", "Choose a JSON file for the bulk capture preset" },
        { "a name that is only the extension", folders.elsewhere / ".json", "Choose a JSON file for the bulk capture preset" },
        { "a blank name", folders.elsewhere / "  .json", "Choose a JSON file for the bulk capture preset" },
        { "a missing folder", folders.elsewhere / "missing" / "preset.json", "The bulk capture preset destination folder does not exist" },
        { "an existing file without approval", folders.elsewhere / "existing.json", "The bulk capture preset already exists; approve replacement or choose another filename" },
        { "a folder", folders.elsewhere / "folder.json", "The bulk capture preset destination must be a regular file, not a link or folder" },
        { "a link", folders.elsewhere / "link.json", "The bulk capture preset destination must be a regular file, not a link or folder" },
        { "a factory folder", folders.factory / "new.json", "Cannot save bulk capture presets into a factory directory" },
        { "a factory folder through a link", folders.elsewhere / "factory-link" / "new.json", "Cannot save bulk capture presets into a factory directory" },
    };

    for (const auto& c : cases)
    {
        // Approval is false throughout. folder.json and link.json also exist, yet get the
        // not-a-regular-file message, so an existing entry's kind is judged before approval.
        EXPECT_EQ (messageOf ([&]
                              { store.saveAs (fileAt (c.destination), configuration, false); }),
                   c.expected)
            << c.what;
        EXPECT_EQ (contentsOf (folders.elsewhere), before) << c.what;
        EXPECT_EQ (contentsOf (folders.factory), factoryBefore) << c.what;
    }

    // An invalid configuration is refused before anything else.
    EXPECT_EQ (messageOf ([&]
                          { store.saveAs (fileAt (folders.elsewhere / "new.json"), named (""), false); }),
               "Invalid bulk capture preset: The bulk capture configuration needs a name.");
    // new.json is otherwise acceptable, so the refusal comes from the empty name alone, and
    // nothing is created.
    EXPECT_EQ (contentsOf (folders.elsewhere), before);
}

TEST (BulkCapturePresetStore, SaveAsWritesNewFilesAndReplacesOnlyAfterApproval)
{
    Folders folders;
    const auto store = folders.store();
    const auto destination = fileAt (folders.elsewhere / "Rock.json");

    // saveAs returns the file it wrote.
    EXPECT_EQ (store.saveAs (destination, named ("Rock"), false), destination);
    EXPECT_EQ (readBulkCapturePresetJson (destination).name, "Rock");

    // true approves replacing the existing Rock.json.
    EXPECT_EQ (store.saveAs (destination, named ("Rock 2"), true), destination);
    EXPECT_EQ (readBulkCapturePresetJson (destination).name, "Rock 2");

    // Approval for a file that is not there yet simply saves it.
    EXPECT_EQ (store.saveAs (fileAt (folders.elsewhere / "Jazz.JSON"), named ("Jazz"), true).getFileName(), "Jazz.JSON");

    // The file holds exactly the writer's text for the last save, with no line-ending change.
    const auto bytes = kalvor::testsupport::readFile (folders.elsewhere / "Rock.json");
    EXPECT_EQ (bytes, writeBulkCapturePresetJson (named ("Rock 2")).toStdString());
    EXPECT_EQ (bytes.find ('\r'), std::string::npos);
    EXPECT_NE (bytes.substr (0, 3), "\xef\xbb\xbf");
    // Only Rock.json and Jazz.JSON remain; none of the three saves left a temporary file.
    EXPECT_EQ (contentsOf (folders.elsewhere).size(), 2u);
}

TEST (BulkCapturePresetStore, APlainSaveNeverReplacesAFileThatAppearedMeanwhile)
{
    // Drives the final publishing step directly, with a destination that already exists when it
    // runs.
    TestFolder folder ("bulk-publish");
    const auto destination = folder / "preset.json";
    kalvor::testsupport::writeFile (destination, "theirs");

    {
        // juce::TemporaryFile names a temporary file in the destination's folder and deletes it
        // when the scope ends.
        const juce::TemporaryFile temporary (fileAt (destination));
        writePresetTemporaryFile (temporary.getFile(), "ours", "write", "flush");

        // Without approval the move refuses the existing destination and reports the system's
        // error text. The temporary file is left in place for the caller.
        EXPECT_EQ (messageOf ([&]
                              { publishBulkCapturePreset (temporary.getFile(), destination, false); }),
                   "Could not save the bulk capture preset: File exists");
        EXPECT_EQ (kalvor::testsupport::readFile (destination), "theirs");
        EXPECT_TRUE (temporary.getFile().existsAsFile());

        // With approval the same temporary file replaces the destination.
        publishBulkCapturePreset (temporary.getFile(), destination, true);
        EXPECT_EQ (kalvor::testsupport::readFile (destination), "ours");
    }

    // After the scope only preset.json remains, since the temporary file was moved into it.
    EXPECT_EQ (contentsOf (folder.path()).size(), 1u);
}

TEST (BulkCapturePresetStore, AWriteThatDoesNotLandLeavesEveryFileAsItWas)
{
    Folders folders;
    const auto store = folders.store();
    const auto destination = folders.elsewhere / "existing.json";
    writePreset (destination, named ("Old"));

    const auto small = named ("New");
    auto large = named ("Large");
    // 400 rows make a text over 32768 bytes, as asserted next. Such a save fails at the write
    // step, while the small one fails only when its buffered text is flushed.
    for (int index = 0; index < 400; ++index)
        large.instruments.push_back (row ("Tom " + juce::String (index), index % 128));

    ASSERT_GT (writeBulkCapturePresetJson (large).getNumBytesAsUTF8(), 32768u);

    // The user preset to update is made before any size limit applies.
    const auto updated = store.update (named ("Mine"), {});
    const auto before = contentsOf (folders.elsewhere);
    const auto userBefore = contentsOf (folders.user);

    struct Case
    {
        const char* what;
        std::function<void()> save;
        std::string expected;
        // 512 bytes is smaller than any preset text here, so each save hits the limit; 16 bytes
        // cuts the short remembered list.
        std::uint64_t sizeLimit = 512;
    };

    const Case cases[] = {
        { "a buffered text cut short", [&]
          { store.saveAs (fileAt (destination), small, true); },
          "Could not flush the bulk capture preset" },
        { "a text larger than the buffer", [&]
          { store.saveAs (fileAt (destination), large, true); },
          "Could not write the bulk capture preset" },
        { "an update cut short", [&]
          { store.update (small, updated); },
          "Could not flush the bulk capture preset" },
        { "a new user preset cut short", [&]
          { store.update (large, {}); },
          "Could not write the bulk capture preset" },
        { "the remembered list cut short", [&]
          { store.rememberExternalProfile (fileAt (destination)); },
          "Could not flush the remembered capture profile list",
          16 },
    };

    for (const auto& c : cases)
    {
        {
            // The limit lasts only for the save, so the snapshots below are taken without it.
            const kalvor::testsupport::ScopedFileSizeLimit limit (c.sizeLimit);
            EXPECT_EQ (messageOf (c.save), c.expected) << c.what;
        }

        // Each failed save leaves existing.json and the user folder exactly as they were, with no
        // temporary file.
        EXPECT_EQ (contentsOf (folders.elsewhere), before) << c.what;
        EXPECT_EQ (contentsOf (folders.user), userBefore) << c.what;
    }
}

TEST (BulkCapturePresetStore, UserPresetsAreCreatedUpdatedAndDeletedInTheUserFolderOnly)
{
    Folders folders;
    const auto store = folders.store();
    writePreset (folders.factory / "factory.json", named ("Factory"));
    writePreset (folders.elsewhere / "outside.json", named ("Outside"));

    // An empty file argument creates a new user preset, and the user folder along with it.
    const auto first = store.update (named ("Kick/Snare"), {});
    EXPECT_TRUE (fs::is_directory (folders.user));
    EXPECT_EQ (first.getParentDirectory(), fileAt (folders.user));
    // The slash is dropped from "Kick/Snare", and a hyphen with 32 hexadecimal digits follows.
    EXPECT_THAT (first.getFileName().toStdString(), testing::MatchesRegex ("KickSnare-[0-9a-f]{32}\\.json"));
    EXPECT_TRUE (store.isUserPreset (first));

    // A name with nothing left once its slashes are dropped falls back to "Bulk Capture".
    const auto fallback = store.update (named ("///"), {});
    EXPECT_THAT (fallback.getFileName().toStdString(), testing::MatchesRegex ("Bulk Capture-[0-9a-f]{32}\\.json"));

    auto longName = named (juce::String::repeatedString ("x", 150));
    // 150 letters are cut to 100, then the hyphen and 32 digits follow: 133 characters before the
    // extension.
    EXPECT_EQ (store.update (longName, {}).getFileNameWithoutExtension().length(), 100 + 1 + 32);

    // Updating an existing user preset rewrites it in place and returns the same file.
    EXPECT_EQ (store.update (named ("Renamed"), first), first);
    EXPECT_EQ (readBulkCapturePresetJson (first).name, "Renamed");

    const auto userBefore = contentsOf (folders.user);
    const auto factoryBefore = contentsOf (folders.factory);
    const auto outsideBefore = contentsOf (folders.elsewhere);

    struct Case
    {
        const char* what;
        juce::File file;
    };

    // All three are refused with the same message, whether the file is a factory preset, lies
    // outside the user folder, or is missing.
    const Case refused[] = {
        { "a factory preset", fileAt (folders.factory / "factory.json") },
        { "a file outside the user folder", fileAt (folders.elsewhere / "outside.json") },
        { "a missing user preset", fileAt (folders.user / "missing.json") },
    };

    for (const auto& c : refused)
    {
        EXPECT_EQ (messageOf ([&]
                              { store.update (named ("X"), c.file); }),
                   "Only an existing user bulk capture preset may be updated")
            << c.what;
        EXPECT_EQ (messageOf ([&]
                              { store.deletePreset (c.file); }),
                   "Only a user bulk capture preset may be deleted")
            << c.what;
    }

    // Neither update nor delete touched any folder.
    EXPECT_EQ (contentsOf (folders.user), userBefore);
    EXPECT_EQ (contentsOf (folders.factory), factoryBefore);
    EXPECT_EQ (contentsOf (folders.elsewhere), outsideBefore);

    store.deletePreset (first);
    EXPECT_FALSE (first.exists());
}

TEST (BulkCapturePresetStore, NothingIsWrittenIntoAFactoryFolderThatTheUserFolderBecame)
{
    Folders folders;
    const auto store = folders.store();

    // After the store was made, the user folder turns into a link to the factory folder.
    fs::create_symlink (folders.factory, folders.user);
    // Written through the link, so it lands in the factory folder that the user folder now
    // resolves to.
    writePreset (folders.factory / "factory.json", named ("Factory"));
    const auto before = contentsOf (folders.factory);

    // The user folder is checked against the factory folders at save time, not only when the store
    // was made.
    EXPECT_EQ (messageOf ([&]
                          { store.update (named ("Mine"), {}); }),
               "Cannot save bulk capture presets into a factory directory");
    // A file reached through the user folder is not a user preset once that folder resolves into a
    // factory folder.
    EXPECT_FALSE (store.isUserPreset (fileAt (folders.user / "factory.json")));
    // Remembering a factory preset succeeds and writes nothing, so no list file appears in the
    // factory folder either.
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileAt (folders.factory / "factory.json")); }),
               noException);
    EXPECT_EQ (contentsOf (folders.factory), before);
}

TEST (BulkCapturePresetStore, RemembersPresetsKeptElsewhereOnceEach)
{
    Folders folders;
    const auto store = folders.store();
    // The remembered list is a dot-file inside the user folder.
    const auto listFile = folders.user / ".external-profiles";

    writePreset (folders.elsewhere / "a.json", named ("A"));
    writePreset (folders.elsewhere / "b.json", named ("B"));
    writePreset (folders.factory / "factory.json", named ("Factory"));
    kalvor::testsupport::writeFile (folders.elsewhere / "broken.json", "{");

    const auto inUser = store.update (named ("Mine"), {});

    // Presets in the user and factory folders are listed anyway, so remembering them writes no
    // list.
    store.rememberExternalProfile (inUser);
    store.rememberExternalProfile (fileAt (folders.factory / "factory.json"));
    EXPECT_FALSE (fs::exists (listFile));

    // A file that does not read as a preset is refused with the reader's error, and nothing is
    // remembered.
    EXPECT_THAT (messageOf ([&]
                            { store.rememberExternalProfile (fileAt (folders.elsewhere / "broken.json")); }),
                 testing::StartsWith ("Invalid bulk capture preset: "));
    EXPECT_FALSE (fs::exists (listFile));

    const auto a = kalvor::studio::utf8Of (folders.elsewhere / "a.json");
    store.rememberExternalProfile (fileAt (folders.elsewhere / "a.json"));
    // Exact list format: schemaVersion 1, then a paths array of absolute UTF-8 paths, with
    // two-space indentation and no final newline.
    EXPECT_EQ (kalvor::testsupport::readFile (listFile), "{\n  \"schemaVersion\": 1,\n  \"paths\": [\n    \"" + a + "\"\n  ]\n}");

    // The same file under an equivalent path is already remembered.
    const auto bytes = kalvor::testsupport::readFile (listFile);
    // The ".." path names a.json again, so the list bytes stay as they were.
    store.rememberExternalProfile (fileAt (folders.elsewhere / "../elsewhere/a.json"));
    EXPECT_EQ (kalvor::testsupport::readFile (listFile), bytes);

    store.rememberExternalProfile (fileAt (folders.elsewhere / "b.json"));
    // Paths come back in the order in which they were remembered.
    EXPECT_EQ (pathsOf (store.readExternalProfiles()), (std::vector<std::string> { a, kalvor::studio::utf8Of (folders.elsewhere / "b.json") }));
    // The user folder holds the preset made above and the list, nothing more.
    EXPECT_EQ (contentsOf (folders.user).size(), 2u);
}

TEST (BulkCapturePresetStore, RememberedListsThatNoLongerQualifyAreReadAndRewrittenWithoutThem)
{
    Folders folders;
    const auto store = folders.store();
    const auto listFile = folders.user / ".external-profiles";
    // Neither a.json nor gone.json is ever written; the expected results show that a remembered
    // path need not exist to be returned.
    const auto a = kalvor::studio::utf8Of (folders.elsewhere / "a.json");
    const auto gone = kalvor::studio::utf8Of (folders.elsewhere / "gone.json");
    writePreset (folders.elsewhere / "b.json", named ("B"));

    struct Case
    {
        const char* what;
        std::string list;
        std::vector<std::string> expected;
    };

    const auto inUser = kalvor::studio::utf8Of (folders.user / "mine.json");
    const auto inFactory = kalvor::studio::utf8Of (folders.factory / "f.json");

    // Any list that fails to parse, has another schema or the wrong shape reads as empty without
    // an error; 18446744073709551617 would wrap to 1 and is still refused. In the last case the
    // relative path, the number, the user and factory paths and the "/./" duplicate of a are
    // dropped.
    const Case cases[] = {
        { "no list", "", {} },
        { "a broken list", "{\"schemaVersion\": 1, \"paths\": [", {} },
        { "a list nested too deeply", std::string (40000, '['), {} },
        { "another schema", "{\"schemaVersion\": 2, \"paths\": [\"" + a + "\"]}", {} },
        { "a schema that wraps to 1", "{\"schemaVersion\": 18446744073709551617, \"paths\": [\"" + a + "\"]}", {} },
        { "paths that are no array", "{\"schemaVersion\": 1, \"paths\": \"" + a + "\"}", {} },
        { "a root that is no object", "[1]", {} },
        { "entries that no longer qualify",
          "{\"schemaVersion\": 1, \"paths\": [\"relative/a.json\", 5, \"" + inUser + "\", \"" + inFactory + "\", \"" + a + "\", \"" + kalvor::studio::utf8Of (folders.elsewhere) + "/./a.json\", \"" + gone + "\"]}",
          { a, gone } },
    };

    for (const auto& c : cases)
    {
        // Each case starts without a user folder, so "no list" really has no file.
        fs::remove_all (folders.user);

        if (! c.list.empty())
            kalvor::testsupport::writeFile (listFile, c.list);

        EXPECT_EQ (pathsOf (store.readExternalProfiles()), c.expected) << c.what;
    }

    // The next remembered file rewrites the list in its current form.
    store.rememberExternalProfile (fileAt (folders.elsewhere / "b.json"));
    // The rewrite keeps only the entries that qualified from the last case's list and appends
    // b.json after them.
    EXPECT_EQ (kalvor::testsupport::readFile (listFile),
               "{\n  \"schemaVersion\": 1,\n  \"paths\": [\n    \"" + a + "\",\n    \"" + gone + "\",\n    \"" + kalvor::studio::utf8Of (folders.elsewhere / "b.json") + "\"\n  ]\n}");
}

TEST (BulkCapturePresetStore, TheRememberedListMustBeARegularFile)
{
    Folders folders;
    const auto store = folders.store();
    const auto listFile = folders.user / ".external-profiles";
    writePreset (folders.elsewhere / "a.json", named ("A"));
    // target is a valid preset, so the refusal must come from the list being a link, not from its
    // content.
    writePreset (folders.elsewhere / "target", named ("A"));

    // A directory stands where the list file belongs.
    fs::create_directories (listFile);
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileAt (folders.elsewhere / "a.json")); }),
               "Could not remember the capture profile: the profile list is not a regular file");

    fs::remove (listFile);
    fs::create_symlink (folders.elsewhere / "target", listFile);
    const auto before = contentsOf (folders.elsewhere);
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileAt (folders.elsewhere / "a.json")); }),
               "Could not remember the capture profile: the profile list is not a regular file");
    // Nothing is written through the link into target.
    EXPECT_EQ (contentsOf (folders.elsewhere), before);
    // The user folder holds only the link; no temporary list file was left.
    EXPECT_EQ (contentsOf (folders.user).size(), 1u);
}

TEST (BulkCapturePresetStore, TwoThreadsRememberingDifferentFilesBothEndInTheList)
{
    Folders folders;
    const auto store = folders.store();
    // Each thread remembers every other file, so the two threads never add the same path.
    constexpr int filesPerThread = 10;

    std::vector<std::string> expected;
    for (int index = 0; index < 2 * filesPerThread; ++index)
    {
        const auto file = folders.elsewhere / ("p" + std::to_string (index) + ".json");
        writePreset (file, named ("P" + juce::String (index)));
        expected.push_back (kalvor::studio::utf8Of (file));
    }

    const auto remember = [&] (int first)
    {
        for (int index = first; index < 2 * filesPerThread; index += 2)
            store.rememberExternalProfile (fileAt (expected[(size_t) index]));
    };

    // Both threads read, extend and write the same list; an addition lost between them would be
    // missing from the final list.
    std::thread even (remember, 0);
    std::thread odd (remember, 1);
    even.join();
    odd.join();

    auto remembered = pathsOf (store.readExternalProfiles());
    // The order in which the threads' additions land is not fixed, so both lists are sorted before
    // comparing.
    std::sort (remembered.begin(), remembered.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (remembered, expected);
    // Only the list file remains in the user folder, with no temporary file.
    EXPECT_EQ (contentsOf (folders.user).size(), 1u);
}

TEST (BulkCapturePresetStore, ALeftoverOfAKilledSaveIsNeitherListedNorKeptByTheNextSave)
{
    Folders folders;
    const auto store = folders.store();
    writePreset (folders.user / "mine.json", named ("Drums"));
    // What a save killed after writing its temporary file whole leaves beside the presets.
    writePreset (folders.user / "mine_temp5f3a9c21.json", named ("Drums"));

    // The leftover is a complete, valid preset, yet listing skips it.
    EXPECT_EQ (namesOf (store.listPresets()), (std::vector<std::string> { "Drums" }));

    store.update (named ("Renamed"), fileAt (folders.user / "mine.json"));
    EXPECT_EQ (readBulkCapturePresetJson (fileAt (folders.user / "mine.json")).name, "Renamed");
    // Updating mine.json also removes the leftover beside it.
    EXPECT_FALSE (fs::exists (folders.user / "mine_temp5f3a9c21.json"));
}
