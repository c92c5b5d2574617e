/*
 * Tests the rename functions and entry checks that the studio's writers rely on.
 * renameWithoutReplacing moves a file or folder only to a free name and otherwise throws
 * filesystem_error with file_exists. It also refuses to move a folder while openEntriesInside
 * finds a stream or an EntryLock open below it, throwing device_or_resource_busy with the open
 * entry as the second path. renameReplacing overwrites its target, even from a locked temporary,
 * and returns false when the source is missing. entryExists and isSymbolicLink look at a link
 * itself.
 */
#include "app/platform/PlatformFiles.h"

#include "app/platform/EntryLock.h"
#include "app/platform/FileEntries.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

using namespace kalvor::studio;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (PlatformFiles, RenameMovesFilesAndFoldersToFreeNames)
{
    TestFolder folder;
    writeFile (folder / "a.txt", "alpha");
    std::filesystem::create_directories (folder / "staging" / "inner");

    platform::renameWithoutReplacing (folder / "a.txt", folder / "b.txt");
    platform::renameWithoutReplacing (folder / "staging", folder / "published");

    EXPECT_FALSE (platform::entryExists (folder / "a.txt"));
    EXPECT_EQ (readFile (folder / "b.txt"), "alpha");
    EXPECT_TRUE (std::filesystem::is_directory (folder / "published" / "inner"));
}

namespace
{
    // Passes only when the rename throws filesystem_error with file_exists; a rename that succeeds
    // is a failure, and any other exception leaves the test.
    void expectRefused (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        try
        {
            platform::renameWithoutReplacing (from, to);
            ADD_FAILURE() << "moved " << from << " over " << to;
        }
        catch (const std::filesystem::filesystem_error& e)
        {
            EXPECT_EQ (e.code(), std::errc::file_exists) << e.what();
        }
    }
} // namespace

TEST (PlatformFiles, RenameNeverReplacesWhatIsThere)
{
    TestFolder folder;
    writeFile (folder / "source.txt", "new");
    writeFile (folder / "taken.txt", "old");
    std::filesystem::create_directories (folder / "sourceFolder");
    std::filesystem::create_directories (folder / "emptyTarget");

    expectRefused (folder / "source.txt", folder / "taken.txt");
    expectRefused (folder / "sourceFolder", folder / "emptyTarget"); // a plain rename would replace an empty folder

    EXPECT_EQ (readFile (folder / "taken.txt"), "old");
    EXPECT_EQ (readFile (folder / "source.txt"), "new");
    EXPECT_TRUE (std::filesystem::is_directory (folder / "sourceFolder"));
}

// Windows refuses to move a folder while something inside it is open, and so does the
// studio on every system: a handle forgotten inside a folder being published shows here.
TEST (PlatformFiles, AFolderMovesOnlyWithNothingOpenInsideIt)
{
    using Hold = std::function<std::shared_ptr<void> (const std::filesystem::path& staging)>;

    // The lock is returned in a shared_ptr, so a case's hold can hand it back as shared_ptr<void>,
    // and it stays held until held is reset.
    const auto lockOf = [] (const std::filesystem::path& entry)
    {
        auto lock = std::make_shared<platform::EntryLock>();
        EXPECT_TRUE (lock->tryLock (entry));
        return lock;
    };

    const struct
    {
        const char* name;
        Hold hold;
        const char* openEntry; // nullptr: the folder moves
    } cases[] = {
        { "nothing held", [] (auto&)
          { return std::shared_ptr<void>(); },
          nullptr },
        { "a stream reading a file deep inside", [] (auto& staging)
          { return std::make_shared<std::ifstream> (staging / "sub" / "take.wav", std::ios::binary); },
          "take.wav" },
        { "the lock of a marker file inside", [&] (auto& staging)
          { return lockOf (staging / ".marker"); },
          ".marker" },
        { "the lock of a folder inside", [&] (auto& staging)
          { return lockOf (staging / "sub"); },
          "sub" },
        { "the lock of the folder itself", [&] (auto& staging)
          { return lockOf (staging); },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestFolder folder;
        const auto staging = folder / "staging";
        std::filesystem::create_directories (staging / "sub");
        writeFile (staging / "sub" / "take.wav", "RIFF");
        writeFile (staging / ".marker", "");

        // held keeps the case's stream or lock alive through every check below.
        auto held = c.hold (staging);

        if (c.openEntry == nullptr)
        {
            // A lock on the staging folder itself is not counted as open inside it, so the last
            // case expects the move to succeed.
            EXPECT_TRUE (platform::openEntriesInside (staging).empty());
            EXPECT_NO_THROW (platform::renameWithoutReplacing (staging, folder / "published"));
            continue;
        }

        const auto open = platform::openEntriesInside (staging);
        // Exactly one entry must be found, and it is compared by file name only.
        ASSERT_EQ (open.size(), 1u);
        EXPECT_EQ (open.front().filename(), std::filesystem::path (c.openEntry));

        try
        {
            platform::renameWithoutReplacing (staging, folder / "published");
            ADD_FAILURE() << "moved with " << c.openEntry << " open inside";
        }
        catch (const std::filesystem::filesystem_error& e)
        {
            // The error's second path names the open entry, so a caller can tell what blocks the
            // move.
            EXPECT_EQ (e.code(), std::errc::device_or_resource_busy) << e.what();
            EXPECT_EQ (e.path2().filename(), std::filesystem::path (c.openEntry));
        }

        // A refused move leaves the folder where it was.
        EXPECT_TRUE (std::filesystem::is_directory (staging));

        // Let go of, it moves.
        held.reset();
        // Once the stream or lock is gone, nothing inside is open and the same move goes through.
        EXPECT_NO_THROW (platform::renameWithoutReplacing (staging, folder / "published"));
        EXPECT_TRUE (std::filesystem::exists (folder / "published" / "sub" / "take.wav"));
    }
}

// A writer replaces its target with its temporary file while it holds the temporary's lock.
TEST (PlatformFiles, RenameReplacingReplacesTheTargetWhileTheFileIsLocked)
{
    TestFolder folder;
    writeFile (folder / "config.json", "old");

    platform::EntryLock lock;
    // createFileAndLock creates the temporary; writeFile then writes it through another handle
    // while the lock is held.
    ASSERT_TRUE (lock.createFileAndLock (folder / "config_temp1.json"));
    writeFile (folder / "config_temp1.json", "new");

    // It returns true, the target now holds the new content, and the temporary's name is gone.
    EXPECT_TRUE (platform::renameReplacing (folder / "config_temp1.json", folder / "config.json"));
    EXPECT_EQ (readFile (folder / "config.json"), "new");
    EXPECT_FALSE (platform::entryExists (folder / "config_temp1.json"));

    // A missing source returns false and leaves the target untouched.
    EXPECT_FALSE (platform::renameReplacing (folder / "missing.json", folder / "config.json"));
    EXPECT_EQ (readFile (folder / "config.json"), "new");
}

TEST (PlatformFiles, RenameNeverReplacesADanglingLink)
{
    TestFolder folder;
    writeFile (folder / "source.txt", "new");
    std::filesystem::create_symlink (folder / "nowhere", folder / "dangling");

    // A dangling link counts as a taken name even though it leads nowhere.
    expectRefused (folder / "source.txt", folder / "dangling");
    EXPECT_EQ (readFile (folder / "source.txt"), "new");
}

TEST (PlatformFiles, EntryChecksDoNotFollowLinks)
{
    TestFolder folder;
    writeFile (folder / "file", "x");
    std::filesystem::create_symlink (folder / "missing", folder / "dangling");

    EXPECT_TRUE (platform::entryExists (folder / "file"));
    EXPECT_FALSE (platform::isSymbolicLink (folder / "file"));
    // The link is not followed, so it exists although its target does not.
    EXPECT_TRUE (platform::entryExists (folder / "dangling"));
    EXPECT_TRUE (platform::isSymbolicLink (folder / "dangling"));
    EXPECT_FALSE (platform::entryExists (folder / "nothing"));
}

TEST (PlatformFiles, WeaklyCanonicalPathResolvesWhatExistsAndTidiesTheRest)
{
    TestFolder folder;
    std::filesystem::create_directories (folder / "real" / "inner");
    // The base is canonical too, so the comparisons below do not depend on links in the test
    // folder's own path.
    const auto base = platform::weaklyCanonical (folder.path());

    EXPECT_TRUE (base.is_absolute()) << base;
    // "real/./inner/../missing/./file.json" loses its dots and the inner/.. pair, becoming
    // base/real/missing/file.json although missing does not exist.
    EXPECT_EQ (platform::weaklyCanonical (folder / "real" / "." / "inner" / ".." / "missing" / "." / "file.json"),
               base / "real" / "missing" / "file.json");
    EXPECT_EQ (platform::weaklyCanonical (folder / "real" / "inner"), base / "real" / "inner");
}
