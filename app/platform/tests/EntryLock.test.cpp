/*
 * Tests platform::EntryLock: tryLock on an existing file or folder, createFileAndLock on a file
 * that must not exist yet, release, and moving a held lock. A held lock refuses a second lock of
 * the same path, even within one process, but the file can still be appended to, read, listed and
 * renamed. Once a lock is released, or has moved to another EntryLock, the path can be locked
 * again.
 */
#include "app/platform/EntryLock.h"
#include "app/platform/PlatformFiles.h"

#include "testsupport/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace kalvor::studio;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

// What writers rely on: a lock excludes a second lock of the same file or folder, even in
// one process, and nothing else: the locked temporary is still written, read, listed and
// published by rename while its writer holds the lock.
TEST (EntryLock, ExcludesOnlyASecondLockOfTheSameEntry)
{
    TestFolder folder;
    writeFile (folder / "temporary", "half");
    std::filesystem::create_directories (folder / "staging");

    platform::EntryLock fileLock, folderLock, second;
    ASSERT_TRUE (fileLock.tryLock (folder / "temporary"));
    ASSERT_TRUE (folderLock.tryLock (folder / "staging"));

    // second is another EntryLock in the same process; both attempts fail and leave it holding
    // nothing.
    EXPECT_FALSE (second.tryLock (folder / "temporary"));
    EXPECT_FALSE (second.tryLock (folder / "staging"));
    EXPECT_FALSE (second.isHeld());

    std::ofstream (folder / "temporary", std::ios::app) << " written";
    EXPECT_EQ (readFile (folder / "temporary"), "half written");
    writeFile (folder / "staging" / "inside.txt", "x");
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder / "staging"), {}), 1);

    // Both renames succeed while their locks are still held, which is how a writer publishes its
    // temporary.
    platform::renameWithoutReplacing (folder / "temporary", folder / "published");
    platform::renameWithoutReplacing (folder / "staging", folder / "published-folder");
    EXPECT_EQ (readFile (folder / "published"), "half written");

    fileLock.release();
    folderLock.release();
    // After release, the renamed entries can be locked again under their new names.
    EXPECT_TRUE (second.tryLock (folder / "published"));
    // A temporary EntryLock that lasts only for this statement is enough to show the folder is
    // free.
    EXPECT_TRUE (platform::EntryLock().tryLock (folder / "published-folder"));
}

TEST (EntryLock, CreatesOnlyNewFilesAndHoldsThemFromTheStart)
{
    TestFolder folder;
    writeFile (folder / "taken", "old");

    platform::EntryLock lock, other;
    // An existing file is refused, and its content stays untouched.
    EXPECT_FALSE (lock.createFileAndLock (folder / "taken"));
    EXPECT_EQ (readFile (folder / "taken"), "old");

    ASSERT_TRUE (lock.createFileAndLock (folder / "fresh"));
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "fresh"));
    // The new file is locked as soon as it is created, so no other lock can slip in first.
    EXPECT_FALSE (other.tryLock (folder / "fresh"));

    // Moving transfers the held lock: the moved-from object reports nothing held, and releasing
    // the new one frees the file.
    auto moved = std::move (lock);
    EXPECT_FALSE (lock.isHeld());
    EXPECT_TRUE (moved.isHeld());
    moved.release();
    EXPECT_TRUE (other.tryLock (folder / "fresh"));
}
