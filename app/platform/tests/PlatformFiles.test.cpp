#include "app/platform/PlatformFiles.h"

#include "app/platform/EntryLock.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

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

// A writer replaces its target with its temporary file while it holds the temporary's lock.
TEST (PlatformFiles, RenameReplacingReplacesTheTargetWhileTheFileIsLocked)
{
    TestFolder folder;
    writeFile (folder / "config.json", "old");

    platform::EntryLock lock;
    ASSERT_TRUE (lock.createFileAndLock (folder / "config_temp1.json"));
    writeFile (folder / "config_temp1.json", "new");

    EXPECT_TRUE (platform::renameReplacing (folder / "config_temp1.json", folder / "config.json"));
    EXPECT_EQ (readFile (folder / "config.json"), "new");
    EXPECT_FALSE (platform::entryExists (folder / "config_temp1.json"));

    EXPECT_FALSE (platform::renameReplacing (folder / "missing.json", folder / "config.json"));
    EXPECT_EQ (readFile (folder / "config.json"), "new");
}

TEST (PlatformFiles, RenameNeverReplacesADanglingLink)
{
    TestFolder folder;
    writeFile (folder / "source.txt", "new");
    std::filesystem::create_symlink (folder / "nowhere", folder / "dangling");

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
    EXPECT_TRUE (platform::entryExists (folder / "dangling"));
    EXPECT_TRUE (platform::isSymbolicLink (folder / "dangling"));
    EXPECT_FALSE (platform::entryExists (folder / "nothing"));
}

TEST (PlatformFiles, WeaklyCanonicalPathResolvesWhatExistsAndTidiesTheRest)
{
    TestFolder folder;
    std::filesystem::create_directories (folder / "real" / "inner");
    const auto base = platform::weaklyCanonicalPath (folder.path());

    EXPECT_TRUE (base.is_absolute()) << base;
    EXPECT_EQ (platform::weaklyCanonicalPath (folder / "real" / "." / "inner" / ".." / "missing" / "." / "file.json"),
               base / "real" / "missing" / "file.json");
    EXPECT_EQ (platform::weaklyCanonicalPath (folder / "real" / "inner"), base / "real" / "inner");
}
