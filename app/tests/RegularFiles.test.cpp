/*
 * Checks openRegularFile, readRegularFile and isRegularFile against a byte limit: which paths
 * count as readable, too large or not a regular file, how many bytes are returned, and that the
 * verdict comes from the file as it is at open time. Sparse files give exact sizes without writing
 * any data.
 */
#include "app/RegularFiles.h"

#include "app/Utf8Text.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::studio::FileAccess;
using kalvor::studio::readRegularFile;
using kalvor::testsupport::ScopedOpenSwap;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    /** A file of that size holding no data (a hole), made in no time. */
    void writeSparseFile (const std::filesystem::path& file, std::uintmax_t size)
    {
        writeFile (file, "");
        std::filesystem::resize_file (file, size);
    }
} // namespace

TEST (RegularFiles, OnlyARegularFileWithinTheLimitIsRead)
{
    TestFolder folder;
    writeFile (folder / "small.json", "{}");
    std::filesystem::create_directories (folder / "folder.json");
    // One byte over the limit of 1000 used below; `limit.json` sits exactly on it, so the limit is
    // inclusive.
    writeSparseFile (folder / "huge.json", 1001);
    writeSparseFile (folder / "limit.json", 1000);

    struct Case
    {
        std::filesystem::path path;
        FileAccess expected;
        std::size_t bytes;
    };

    // Each case checks that openRegularFile and readRegularFile give the same verdict; only a
    // readable file returns bytes, every failure returns none.
    for (const auto& [path, expected, bytes] : {
             Case { folder / "small.json", FileAccess::readable, 2 },
             Case { folder / "limit.json", FileAccess::readable, 1000 },
             Case { folder / "huge.json", FileAccess::tooLarge, 0 },
             Case { folder / "folder.json", FileAccess::notARegularFile, 0 },
             Case { folder / "absent.json", FileAccess::notARegularFile, 0 },
             Case { {}, FileAccess::notARegularFile, 0 },
         })
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (path));
        EXPECT_EQ (kalvor::studio::openRegularFile (path, 1000).access, expected);

        const auto content = readRegularFile (path, 1000);
        EXPECT_EQ (content.access, expected);
        EXPECT_EQ (content.bytes.size(), bytes);
    }

    // The juce::File overloads give the same result as the path ones.
    EXPECT_EQ (readRegularFile (kalvor::studio::fileOf (folder / "small.json"), 1000).bytes, "{}");
    // Being too large to read does not stop a file counting as regular; size matters only for
    // reading.
    EXPECT_TRUE (kalvor::studio::isRegularFile (folder / "huge.json", kalvor::studio::FinalLink::refuse));
    EXPECT_FALSE (kalvor::studio::isRegularFile (kalvor::studio::fileOf (folder / "folder.json")));
}

// The file is judged on what the path leads to when it is opened, not on an earlier look:
// a file that has grown past the limit by then is not read.
TEST (RegularFiles, AFileIsJudgedWhenItIsOpened)
{
    TestFolder folder;
    const auto path = folder / "grown.json";
    writeFile (path, "{}");

    // The swap runs as the path is opened, growing the 2-byte file to 1001 bytes, so only a check
    // made on the opened file can report it as too large.
    const ScopedOpenSwap swapAtOpen (path, [&path]
                                     { writeSparseFile (path, 1001); });
    const auto content = readRegularFile (path, 1000);

    // Confirms the swap really happened; without it the result would be the readable 2-byte file.
    EXPECT_TRUE (swapAtOpen.swapped());
    EXPECT_EQ (content.access, FileAccess::tooLarge);
    EXPECT_TRUE (content.bytes.empty());
}
