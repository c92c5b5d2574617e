// The bulk preset store on disk. Links and FIFOs among the presets are shown in
// BulkCapturePresetStoreLinux.test.cpp.

#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "app/Utf8Paths.h"
#include "pluginhost/bulk/BulkPresetList.h"
#include "pluginhost/bulk/PresetFileWriting.h"
#include "pluginhost/bulk/tests/PresetStoreFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using namespace kalvor::pluginhost;
using namespace kalvor::pluginhost::presetstorefixtures;
using kalvor::pluginhost::bulkfixtures::row;
using kalvor::studio::fileOf;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;
using kalvor::testsupport::TestFolder;
using Listed = BulkCapturePresetStore::ListedPreset;

namespace fs = std::filesystem;

namespace
{
    std::vector<std::string> pathsOf (const std::vector<juce::File>& files)
    {
        std::vector<std::string> paths;
        for (const auto& file : files)
            paths.push_back (file.getFullPathName().toStdString());
        return paths;
    }

    /** A path as a JSON string literal, quotes included (Windows paths hold backslashes). */
    std::string jsonStringOfPath (const std::string& path)
    {
        return juce::JSON::toString (juce::var (juce::String::fromUTF8 (path.c_str()))).toStdString();
    }
} // namespace

TEST (BulkCapturePresetStore, RefusesFoldersThatCannotHoldUserPresets)
{
    PresetFolders folders;
    const auto inside = folders.factory / "user";

    struct Case
    {
        const char* what;
        juce::File user;
        std::vector<juce::File> factories;
        std::string expected;
    };

    const Case cases[] = {
        { "no user folder", juce::File(), {}, "Choose a dedicated user bulk capture preset directory" },
        { "a drive root", fileOf (kalvor::testsupport::fileSystemRoot()), {}, "Choose a dedicated user bulk capture preset directory" },
        { "inside a factory folder", fileOf (inside), { fileOf (folders.factory) }, "User bulk capture presets must be outside factory directories" },
        { "the factory folder itself", fileOf (folders.factory), { fileOf (folders.elsewhere), fileOf (folders.factory) }, "User bulk capture presets must be outside factory directories" },
        { "a blank factory folder", fileOf (folders.user), { juce::File() }, "User bulk capture presets must be outside factory directories" },
        { "a user folder beside the factory folder", fileOf (folders.user), { fileOf (folders.factory) }, noException },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&]
                              { BulkCapturePresetStore (c.user, c.factories); }),
                   c.expected)
            << c.what;
}

TEST (BulkCapturePresetStore, ListsReadablePresetsOnceInListOrder)
{
    PresetFolders folders;
    writePreset (folders.factory / "drums.json", named ("drums"));
    writePreset (folders.factory / "B.json", named ("Brushes"));
    writePreset (folders.factory / "kit.json", named ("_Kit"));
    kalvor::testsupport::writeFile (folders.factory / "broken.json", "{\"schemaVersion\": 2,");
    kalvor::testsupport::writeFile (folders.factory / "deep.json", std::string (40000, '['));
    kalvor::testsupport::writeFile (folders.factory / "notes.txt", "not a preset");

    // The user folder does not exist yet: only the factory presets are listed.
    const BulkCapturePresetStore store (fileOf (folders.user), { fileOf (folders.factory), fileOf (folders.factory / ".") });
    EXPECT_EQ (namesOf (store.listPresets()), (std::vector<std::string> { "Brushes (factory)", "drums (factory)", "_Kit (factory)" }));

    writePreset (folders.user / "mine.json", named ("Drums"));
    writePreset (folders.user / "b.json", named ("Same"));
    writePreset (folders.user / "A.json", named ("Same"));

    // Not read (4 GiB).
    kalvor::testsupport::writeFile (folders.user / "huge.json", "");
    fs::resize_file (folders.user / "huge.json", std::uintmax_t (4) << 30);

    const auto listed = store.listPresets();
    EXPECT_EQ (namesOf (listed), (std::vector<std::string> { "Brushes (factory)", "drums (factory)", "Drums", "Same", "Same", "_Kit (factory)" }));
    EXPECT_EQ (listed[3].file.getFileName(), "A.json");
    EXPECT_EQ (listed[4].file.getFileName(), "b.json");
    EXPECT_EQ (listed[1].file.getFullPathName(), fileOf (folders.factory / "drums.json").getFullPathName());
}

TEST (BulkCapturePresetStore, ListOrderAndFactoryPresetForAPlugin)
{
    const auto listed = [] (const char* name, const char* path, bool factory, const char* plugin = "Drums", const char* manufacturer = "Kalvor Test")
    { return Listed { juce::File (path), named (name, plugin, manufacturer), factory }; };

    EXPECT_TRUE (comparePresetsForList (listed ("drums", "/z/a.json", true), listed ("Drums", "/a/a.json", false)));
    EXPECT_FALSE (comparePresetsForList (listed ("Drums", "/a/a.json", false), listed ("drums", "/z/a.json", true)));
    EXPECT_TRUE (comparePresetsForList (listed ("Kit", "/p/A.json", false), listed ("kit", "/p/b.json", false)));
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
    EXPECT_FALSE (findFactoryPresetForPlugin ({ listed ("Blank", "/b.json", true, "Big Drums", "") }, description).has_value());
}

TEST (BulkCapturePresetStore, SaveAsRefusesBeforeWritingAndNeverLeavesATemporaryFile)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto configuration = named ("Rock");

    writePreset (folders.elsewhere / "existing.json", named ("Old"));
    writePreset (folders.factory / "factory.json", named ("Factory"));
    fs::create_directories (folders.elsewhere / "folder.json");

    const auto before = contentsOf (folders.elsewhere);
    const auto factoryBefore = contentsOf (folders.factory);

    struct Case
    {
        const char* what;
        fs::path destination;
        std::string expected;
    };

    const Case cases[] = {
        { "a text file", folders.elsewhere / "preset.txt", "Choose a JSON file for the bulk capture preset" },
        { "a name that is only the extension", folders.elsewhere / ".json", "Choose a JSON file for the bulk capture preset" },
        { "a blank name", folders.elsewhere / "  .json", "Choose a JSON file for the bulk capture preset" },
        { "a missing folder", folders.elsewhere / "missing" / "preset.json", "The bulk capture preset destination folder does not exist" },
        { "an existing file without approval", folders.elsewhere / "existing.json", "The bulk capture preset already exists; approve replacement or choose another filename" },
        { "a folder", folders.elsewhere / "folder.json", "The bulk capture preset destination must be a regular file, not a link or folder" },
        { "a factory folder", folders.factory / "new.json", "Cannot save bulk capture presets into a factory directory" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (messageOf ([&]
                              { store.saveAs (fileOf (c.destination), configuration, false); }),
                   c.expected)
            << c.what;
        EXPECT_EQ (contentsOf (folders.elsewhere), before) << c.what;
        EXPECT_EQ (contentsOf (folders.factory), factoryBefore) << c.what;
    }

    // An invalid configuration is refused before anything else.
    EXPECT_EQ (messageOf ([&]
                          { store.saveAs (fileOf (folders.elsewhere / "new.json"), named (""), false); }),
               "Invalid bulk capture preset: The bulk capture configuration needs a name.");
    EXPECT_EQ (contentsOf (folders.elsewhere), before);
}

TEST (BulkCapturePresetStore, SaveAsWritesNewFilesAndReplacesOnlyAfterApproval)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto destination = fileOf (folders.elsewhere / "Rock.json");

    EXPECT_EQ (store.saveAs (destination, named ("Rock"), false), destination);
    EXPECT_EQ (readBulkCapturePresetJson (destination).name, "Rock");

    EXPECT_EQ (store.saveAs (destination, named ("Rock 2"), true), destination);
    EXPECT_EQ (readBulkCapturePresetJson (destination).name, "Rock 2");

    // Approval for a file that is not there yet simply saves it.
    EXPECT_EQ (store.saveAs (fileOf (folders.elsewhere / "Jazz.JSON"), named ("Jazz"), true).getFileName(), "Jazz.JSON");

    const auto bytes = kalvor::testsupport::readFile (folders.elsewhere / "Rock.json");
    EXPECT_EQ (bytes, writeBulkCapturePresetJson (named ("Rock 2")).toStdString());
    EXPECT_EQ (bytes.find ('\r'), std::string::npos);
    EXPECT_NE (bytes.substr (0, 3), "\xef\xbb\xbf");
    EXPECT_EQ (contentsOf (folders.elsewhere).size(), 2u);
}

TEST (BulkCapturePresetStore, APlainSaveNeverReplacesAFileThatAppearedMeanwhile)
{
    TestFolder folder ("bulk-publish");
    const auto destination = folder / "preset.json";
    kalvor::testsupport::writeFile (destination, "theirs");

    {
        const juce::TemporaryFile temporary (fileOf (destination));
        writePresetTemporaryFile (temporary.getFile(), "ours", "write", "flush");

        EXPECT_EQ (messageOf ([&]
                              { publishBulkCapturePreset (temporary.getFile(), destination, false); }),
                   "Could not save the bulk capture preset: File exists");
        EXPECT_EQ (kalvor::testsupport::readFile (destination), "theirs");
        EXPECT_TRUE (temporary.getFile().existsAsFile());

        publishBulkCapturePreset (temporary.getFile(), destination, true);
        EXPECT_EQ (kalvor::testsupport::readFile (destination), "ours");
    }

    EXPECT_EQ (contentsOf (folder.path()).size(), 1u);
}

TEST (BulkCapturePresetStore, AWriteThatDoesNotLandLeavesEveryFileAsItWas)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto destination = folders.elsewhere / "existing.json";
    writePreset (destination, named ("Old"));

    const auto small = named ("New");
    auto large = named ("Large");
    for (int index = 0; index < 400; ++index)
        large.instruments.push_back (row ("Tom " + juce::String (index), index % 128));

    ASSERT_GT (writeBulkCapturePresetJson (large).getNumBytesAsUTF8(), 32768u);

    const auto updated = store.update (named ("Mine"), {});
    const auto before = contentsOf (folders.elsewhere);
    const auto userBefore = contentsOf (folders.user);

    struct Case
    {
        const char* what;
        std::function<void()> save;
        std::string expected;
        std::uint64_t sizeLimit = 512;
    };

    const Case cases[] = {
        { "a buffered text cut short", [&]
          { store.saveAs (fileOf (destination), small, true); },
          "Could not flush the bulk capture preset" },
        { "a text larger than the buffer", [&]
          { store.saveAs (fileOf (destination), large, true); },
          "Could not write the bulk capture preset" },
        { "an update cut short", [&]
          { store.update (small, updated); },
          "Could not flush the bulk capture preset" },
        { "a new user preset cut short", [&]
          { store.update (large, {}); },
          "Could not write the bulk capture preset" },
        { "the remembered list cut short", [&]
          { store.rememberExternalProfile (fileOf (destination)); },
          "Could not flush the remembered capture profile list",
          16 },
    };

    for (const auto& c : cases)
    {
        {
            const kalvor::testsupport::ScopedFileSizeLimit limit (c.sizeLimit);
            EXPECT_EQ (messageOf (c.save), c.expected) << c.what;
        }

        EXPECT_EQ (contentsOf (folders.elsewhere), before) << c.what;
        EXPECT_EQ (contentsOf (folders.user), userBefore) << c.what;
    }
}

TEST (BulkCapturePresetStore, UserPresetsAreCreatedUpdatedAndDeletedInTheUserFolderOnly)
{
    PresetFolders folders;
    const auto store = folders.store();
    writePreset (folders.factory / "factory.json", named ("Factory"));
    writePreset (folders.elsewhere / "outside.json", named ("Outside"));

    const auto first = store.update (named ("Kick/Snare"), {});
    EXPECT_TRUE (fs::is_directory (folders.user));
    EXPECT_EQ (first.getParentDirectory(), fileOf (folders.user));
    // GoogleTest's own expressions on Windows know no brackets: the library's do.
    EXPECT_TRUE (std::regex_match (first.getFileName().toStdString(), std::regex ("KickSnare-[0-9a-f]{32}\\.json"))) << first.getFileName();
    EXPECT_TRUE (store.isUserPreset (first));

    const auto fallback = store.update (named ("///"), {});
    EXPECT_TRUE (std::regex_match (fallback.getFileName().toStdString(), std::regex ("Bulk Capture-[0-9a-f]{32}\\.json"))) << fallback.getFileName();

    auto longName = named (juce::String::repeatedString ("x", 150));
    EXPECT_EQ (store.update (longName, {}).getFileNameWithoutExtension().length(), 100 + 1 + 32);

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

    const Case refused[] = {
        { "a factory preset", fileOf (folders.factory / "factory.json") },
        { "a file outside the user folder", fileOf (folders.elsewhere / "outside.json") },
        { "a missing user preset", fileOf (folders.user / "missing.json") },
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

    EXPECT_EQ (contentsOf (folders.user), userBefore);
    EXPECT_EQ (contentsOf (folders.factory), factoryBefore);
    EXPECT_EQ (contentsOf (folders.elsewhere), outsideBefore);

    store.deletePreset (first);
    EXPECT_FALSE (first.exists());
}

TEST (BulkCapturePresetStore, RemembersPresetsKeptElsewhereOnceEach)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto listFile = folders.user / ".external-profiles";

    writePreset (folders.elsewhere / "a.json", named ("A"));
    writePreset (folders.elsewhere / "b.json", named ("B"));
    writePreset (folders.factory / "factory.json", named ("Factory"));
    kalvor::testsupport::writeFile (folders.elsewhere / "broken.json", "{");

    const auto inUser = store.update (named ("Mine"), {});

    store.rememberExternalProfile (inUser);
    store.rememberExternalProfile (fileOf (folders.factory / "factory.json"));
    EXPECT_FALSE (fs::exists (listFile));

    EXPECT_THAT (messageOf ([&]
                            { store.rememberExternalProfile (fileOf (folders.elsewhere / "broken.json")); }),
                 testing::StartsWith ("Invalid bulk capture preset: "));
    EXPECT_FALSE (fs::exists (listFile));

    const auto a = kalvor::studio::utf8Of (folders.elsewhere / "a.json");
    store.rememberExternalProfile (fileOf (folders.elsewhere / "a.json"));
    EXPECT_EQ (kalvor::testsupport::readFile (listFile), "{\n  \"schemaVersion\": 1,\n  \"paths\": [\n    " + jsonStringOfPath (a) + "\n  ]\n}");

    // The same file under an equivalent path is already remembered.
    const auto bytes = kalvor::testsupport::readFile (listFile);
    store.rememberExternalProfile (fileOf (folders.elsewhere / "../elsewhere/a.json"));
    EXPECT_EQ (kalvor::testsupport::readFile (listFile), bytes);

    store.rememberExternalProfile (fileOf (folders.elsewhere / "b.json"));
    EXPECT_EQ (pathsOf (store.readExternalProfiles()), (std::vector<std::string> { a, kalvor::studio::utf8Of (folders.elsewhere / "b.json") }));
    EXPECT_EQ (contentsOf (folders.user).size(), 2u);
}

TEST (BulkCapturePresetStore, RememberedListsThatNoLongerQualifyAreReadAndRewrittenWithoutThem)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto listFile = folders.user / ".external-profiles";
    const auto a = kalvor::studio::utf8Of (folders.elsewhere / "a.json");
    const auto gone = kalvor::studio::utf8Of (folders.elsewhere / "gone.json");
    writePreset (folders.elsewhere / "b.json", named ("B"));

    struct Case
    {
        const char* what;
        std::string list;
        std::vector<std::string> expected;
    };

    const auto inUser = jsonStringOfPath (kalvor::studio::utf8Of (folders.user / "mine.json"));
    const auto inFactory = jsonStringOfPath (kalvor::studio::utf8Of (folders.factory / "f.json"));
    const auto dotted = jsonStringOfPath (kalvor::studio::utf8Of (folders.elsewhere / "." / "a.json"));
    const auto listed = jsonStringOfPath (a), listedGone = jsonStringOfPath (gone);

    const Case cases[] = {
        { "no list", "", {} },
        { "a broken list", "{\"schemaVersion\": 1, \"paths\": [", {} },
        { "a list nested too deeply", std::string (40000, '['), {} },
        { "another schema", "{\"schemaVersion\": 2, \"paths\": [" + listed + "]}", {} },
        { "a schema that wraps to 1", "{\"schemaVersion\": 18446744073709551617, \"paths\": [" + listed + "]}", {} },
        { "paths that are no array", "{\"schemaVersion\": 1, \"paths\": " + listed + "}", {} },
        { "a root that is no object", "[1]", {} },
        { "entries that no longer qualify",
          "{\"schemaVersion\": 1, \"paths\": [\"relative/a.json\", 5, " + inUser + ", " + inFactory + ", " + listed + ", " + dotted + ", " + listedGone + "]}",
          { a, gone } },
    };

    for (const auto& c : cases)
    {
        fs::remove_all (folders.user);

        if (! c.list.empty())
            kalvor::testsupport::writeFile (listFile, c.list);

        EXPECT_EQ (pathsOf (store.readExternalProfiles()), c.expected) << c.what;
    }

    // The next remembered file rewrites the list in its current form.
    store.rememberExternalProfile (fileOf (folders.elsewhere / "b.json"));
    EXPECT_EQ (kalvor::testsupport::readFile (listFile),
               "{\n  \"schemaVersion\": 1,\n  \"paths\": [\n    " + listed + ",\n    " + listedGone + ",\n    " + jsonStringOfPath (kalvor::studio::utf8Of (folders.elsewhere / "b.json")) + "\n  ]\n}");
}

TEST (BulkCapturePresetStore, TheRememberedListMustBeARegularFile)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto listFile = folders.user / ".external-profiles";
    writePreset (folders.elsewhere / "a.json", named ("A"));

    fs::create_directories (listFile);
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileOf (folders.elsewhere / "a.json")); }),
               "Could not remember the capture profile: the profile list is not a regular file");
    EXPECT_EQ (contentsOf (folders.user), (std::map<std::string, std::string> { { ".external-profiles", "<folder>" } }));
    EXPECT_TRUE (fs::is_empty (listFile));
}

TEST (BulkCapturePresetStore, TwoThreadsRememberingDifferentFilesBothEndInTheList)
{
    PresetFolders folders;
    const auto store = folders.store();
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
            store.rememberExternalProfile (fileOf (expected[(size_t) index]));
    };

    std::thread even (remember, 0);
    std::thread odd (remember, 1);
    even.join();
    odd.join();

    auto remembered = pathsOf (store.readExternalProfiles());
    std::sort (remembered.begin(), remembered.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (remembered, expected);
    EXPECT_EQ (contentsOf (folders.user).size(), 1u);
}

TEST (BulkCapturePresetStore, ALeftoverOfAKilledSaveIsNeitherListedNorKeptByTheNextSave)
{
    PresetFolders folders;
    const auto store = folders.store();
    writePreset (folders.user / "mine.json", named ("Drums"));
    // What a save killed after writing its temporary file whole leaves beside the presets.
    writePreset (folders.user / "mine_temp5f3a9c21.json", named ("Drums"));

    EXPECT_EQ (namesOf (store.listPresets()), (std::vector<std::string> { "Drums" }));

    store.update (named ("Renamed"), fileOf (folders.user / "mine.json"));
    EXPECT_EQ (readBulkCapturePresetJson (fileOf (folders.user / "mine.json")).name, "Renamed");
    EXPECT_FALSE (fs::exists (folders.user / "mine_temp5f3a9c21.json"));
}
