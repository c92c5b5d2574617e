#include "app/RegularFiles.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using kalvor::studio::checkRegularFile;
using kalvor::studio::FileAccess;
using kalvor::studio::readRegularFile;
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

TEST (RegularFiles, OnlyARegularFileWithinTheLimitIsReadAndNothingElseIsOpened)
{
    TestFolder folder;
    writeFile (folder / "small.json", "{}");
    std::filesystem::create_symlink (folder / "small.json", folder / "link.json");
    std::filesystem::create_symlink (folder / "absent.json", folder / "dangling.json");
    std::filesystem::create_directories (folder / "folder.json");
    ASSERT_EQ (::mkfifo ((folder / "fifo.json").c_str(), 0600), 0);
    writeSparseFile (folder / "huge.json", 1001);
    writeSparseFile (folder / "limit.json", 1000);

    struct Case
    {
        std::filesystem::path path;
        FileAccess expected;
        std::size_t bytes;
    };

    // A FIFO without a writer would hold an open for ever, "/dev/zero" never ends: neither
    // is opened, so this test ends.
    for (const auto& [path, expected, bytes] : {
             Case { folder / "small.json", FileAccess::readable, 2 },
             Case { folder / "link.json", FileAccess::readable, 2 },
             Case { folder / "limit.json", FileAccess::readable, 1000 },
             Case { folder / "huge.json", FileAccess::tooLarge, 0 },
             Case { folder / "fifo.json", FileAccess::notARegularFile, 0 },
             Case { "/dev/zero", FileAccess::notARegularFile, 0 },
             Case { folder / "folder.json", FileAccess::notARegularFile, 0 },
             Case { folder / "dangling.json", FileAccess::notARegularFile, 0 },
             Case { folder / "absent.json", FileAccess::notARegularFile, 0 },
             Case { {}, FileAccess::notARegularFile, 0 },
         })
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (path));
        EXPECT_EQ (checkRegularFile (path, 1000), expected);

        const auto content = readRegularFile (path, 1000);
        EXPECT_EQ (content.access, expected);
        EXPECT_EQ (content.bytes.size(), bytes);
    }

    EXPECT_EQ (readRegularFile (folder / "small.json", 1000).bytes, "{}");
    EXPECT_EQ (checkRegularFile (kalvor::studio::fileOf (folder / "fifo.json")), FileAccess::notARegularFile);
    EXPECT_TRUE (kalvor::studio::isRegularFile (folder / "huge.json"));
}
