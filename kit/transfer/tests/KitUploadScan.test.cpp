/*
 * Tests the scan that lists an exported kit before sending, and the recheck of a listed file.
 * Transfer::scanExportedKit returns the regular files in byte order of their relative paths, with
 * their sizes and a total, or throws an Error naming what cannot be sent; Transfer::fileUnchanged
 * compares one listed entry against the folder again. scanFailure turns a scan into "code N:
 * message" text, or "no error".
 */
#include "kit/transfer/tests/TransferTestSupport.h"
#include "testsupport/FolderLinks.h"

#include <fstream>

using namespace kalvor::kittransfertests;
using kalvor::testsupport::makeFolderLink;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace fs = std::filesystem;

namespace
{
    // The total is written but not checked here; only whether and how the scan throws matters.
    std::string scanFailure (const fs::path& folder, const Transfer::CancelCheck& cancelled = {})
    {
        return failureOf ([&]
                          {
                              std::uint64_t total = 0;
                              Transfer::scanExportedKit (folder, cancelled, total); });
    }

    const std::string unsupportedEntry = expected (6, "The exported kit contains a symbolic link or an unsupported file.");
} // namespace

TEST (KitUploadScan, ListsRegularFilesInByteOrderWithTheirTotal)
{
    TestFolder folder ("export");
    writeFile (folder / "b.wav", "bb");
    writeFile (folder / "C.wav", "C"); // an upper-case letter sorts before every lower-case one
    writeFile (folder / "a/x.wav", "xxx");
    // An empty file is listed with size 0.
    writeFile (folder / "a.wav", "");
    // A folder with no files adds no entry.
    fs::create_directories (folder / "z/empty");

    std::uint64_t total = 0;
    const auto files = Transfer::scanExportedKit (folder.path(), {}, total);

    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back (file.relativePath + ":" + std::to_string (file.size));

    // "a.wav" comes before "a/x.wav" because '.' (0x2E) is below '/' (0x2F).
    EXPECT_EQ (paths, (std::vector<std::string> { "C.wav:1", "a.wav:0", "a/x.wav:3", "b.wav:2" }));
    EXPECT_EQ (files[2].fullPath, folder / "a/x.wav");
    // 1 + 0 + 3 + 2 bytes.
    EXPECT_EQ (total, 6u);
}

TEST (KitUploadScan, RefusesWhatCannotBeSent)
{
    TestFolder folder ("export");

    // A missing folder fails with the same message as a linked one.
    EXPECT_EQ (scanFailure (folder / "missing"), expected (6, "The exported kit must be a directory, not a symbolic link."));

    fs::create_directories (folder / "real/empty");
    makeFolderLink (folder / "real", folder / "linked");
    EXPECT_EQ (scanFailure (folder / "linked"), expected (6, "The exported kit must be a directory, not a symbolic link."));
    // The real folder holds only an empty folder, so there is nothing to send.
    EXPECT_EQ (scanFailure (folder / "real"), expected (6, "The exported kit contains no files."));

    writeFile (folder / "real/a.wav", "a");
    // A cancel check that is always true stops the scan with code 0.
    EXPECT_EQ (scanFailure (folder / "real", []
                            { return true; }),
               expected (0, "Sending the kit was cancelled."));
    EXPECT_EQ (scanFailure (folder / "real"), "no error");

    // A folder link is refused, never gone through: neither one to a folder elsewhere nor
    // one that loops back to the kit.
    writeFile (folder / "withLink/a.wav", "a");
    makeFolderLink (folder / "real/empty", folder / "withLink/sub");
    EXPECT_EQ (scanFailure (folder / "withLink"), unsupportedEntry);

    writeFile (folder / "withLoop/a.wav", "a");
    makeFolderLink (folder / "withLoop", folder / "withLoop/sub/loop");
    EXPECT_EQ (scanFailure (folder / "withLoop"), unsupportedEntry);
}

TEST (KitUploadScan, RefusesLinkedFilesAndNamesWithBackslashes)
{
    TestFolder folder ("export");
    writeFile (folder / "real/a.wav", "a");
    fs::create_symlink (folder / "real/a.wav", folder / "real/b.wav");
    // A symbolic link to a file is refused even though its target is a regular file inside the
    // kit.
    EXPECT_EQ (scanFailure (folder / "real"), unsupportedEntry);

    fs::remove (folder / "real/b.wav");
    // A name containing a backslash is refused as an invalid relative path.
    writeFile (folder / "real/back\\slash.wav", "x");
    EXPECT_EQ (scanFailure (folder / "real"), expected (6, "An exported file has an invalid relative path."));
}

TEST (KitUploadScan, AcceptsAHundredThousandFilesButNotOneMore)
{
    TestFolder folder ("export");
    // Each temporary std::ofstream creates an empty file.
    for (int i = 0; i < 100000; ++i)
        std::ofstream (folder / ("f" + std::to_string (i)));

    EXPECT_EQ (scanFailure (folder.path()), "no error");

    std::ofstream (folder / "one-more");
    // One file past 100000 is refused, so the limit is exactly 100000 files.
    EXPECT_EQ (scanFailure (folder.path()), expected (6, "The exported kit contains too many files to send."));
}

TEST (KitUploadScan, RecheckNoticesAResizedFileOrAFolderSwappedForALink)
{
    TestFolder folder ("export");
    writeFile (folder / "sounds/kick.wav", "kick");
    writeFile (folder / "elsewhere/kick.wav", "kick");

    std::uint64_t total = 0;
    // Byte order lists elsewhere/kick.wav first, so the sounds entry is at index 1.
    const auto files = Transfer::scanExportedKit (folder.path(), {}, total);
    ASSERT_EQ (files.size(), 2u);
    const auto& kick = files[1];
    ASSERT_EQ (kick.relativePath, "sounds/kick.wav");

    // The file as scanned passes the recheck.
    EXPECT_TRUE (Transfer::fileUnchanged (folder.path(), kick));

    // Four bytes become five, and the recheck fails.
    writeFile (folder / "sounds/kick.wav", "kick!");
    EXPECT_FALSE (Transfer::fileUnchanged (folder.path(), kick));

    fs::remove_all (folder / "sounds");
    // A removed file fails the recheck.
    EXPECT_FALSE (Transfer::fileUnchanged (folder.path(), kick));

    // Same size behind a link: still refused, the path no longer runs through real folders.
    makeFolderLink (folder / "elsewhere", folder / "sounds");
    EXPECT_FALSE (Transfer::fileUnchanged (folder.path(), kick));
}
