/*
 * Checks readRegularFile and isRegularFile on paths that are not plain files: symbolic links with
 * the final link followed or refused, a dangling link, a FIFO and "/dev/zero". Only a followed
 * link to a real file is read; all the others are reported as not regular files without any bytes,
 * so the tests never block or read without end. A FIFO swapped in at open time is refused in the
 * same way.
 */
#include "app/RegularFiles.h"

#include "app/Utf8Text.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using kalvor::studio::FileAccess;
using kalvor::studio::FinalLink;
using kalvor::studio::readRegularFile;
using kalvor::testsupport::ScopedOpenSwap;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

// A FIFO without a writer would hold an ordinary open for ever, "/dev/zero" never ends:
// neither is read, so these tests end.
TEST (SpecialFiles, FifosDevicesAndLinksWhereAFileIsExpected)
{
    TestFolder folder;
    writeFile (folder / "small.json", "{}");
    std::filesystem::create_symlink (folder / "small.json", folder / "link.json");
    std::filesystem::create_symlink (folder / "absent.json", folder / "dangling.json");
    // mkfifo returns 0 on success; without the FIFO the case below would test nothing.
    ASSERT_EQ (::mkfifo ((folder / "fifo.json").c_str(), 0600), 0);

    struct Case
    {
        std::filesystem::path path;
        FinalLink finalLink;
        FileAccess expected;
        std::string bytes;
    };

    for (const auto& [path, finalLink, expected, bytes] : {
             // The same link is readable when the final link is followed and refused when it is
             // not.
             Case { folder / "link.json", FinalLink::follow, FileAccess::readable, "{}" },
             Case { folder / "link.json", FinalLink::refuse, FileAccess::notARegularFile, "" },
             Case { folder / "dangling.json", FinalLink::follow, FileAccess::notARegularFile, "" },
             Case { folder / "fifo.json", FinalLink::follow, FileAccess::notARegularFile, "" },
             Case { "/dev/zero", FinalLink::follow, FileAccess::notARegularFile, "" },
         })
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (path));
        const auto content = readRegularFile (path, 1000, finalLink);
        EXPECT_EQ (content.access, expected);
        EXPECT_EQ (content.bytes, bytes);
        // isRegularFile agrees with readRegularFile in every case: true exactly where the read
        // succeeds.
        EXPECT_EQ (kalvor::studio::isRegularFile (path, finalLink), expected == FileAccess::readable);
    }
}

TEST (SpecialFiles, AFifoPutInTheFilesPlaceAsItIsOpenedIsNotWaitedFor)
{
    TestFolder folder;
    const auto path = folder / "settings.json";
    writeFile (path, "{}");

    // The FIFO replaces the file as it is opened, so only a check on the opened object can refuse
    // it; the test ending at all shows the open did not wait for a writer.
    const ScopedOpenSwap swapAtOpen (path, [&path]
                                     { kalvor::testsupport::replaceWithFifo (path); });
    const auto content = readRegularFile (path, 1000);

    EXPECT_TRUE (swapAtOpen.swapped());
    EXPECT_EQ (content.access, FileAccess::notARegularFile);
}
