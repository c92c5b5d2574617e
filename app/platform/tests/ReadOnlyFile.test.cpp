/*
 * Tests ReadOnlyFile::open, which takes a path, a FinalLink choice and a size limit, and whose
 * result reports refusal(), isOpen(), error(), size(), readAt() and identity(). expectOpens runs a
 * table of names against a TestFolder with a 10-byte limit and compares each refusal and the
 * content read by contentOf. The tests cover the limit, folders, absent paths and empty paths,
 * reads at offsets, and identity. ScopedOpenSwap replaces the file just as it is opened, and the
 * expected result follows what replaced it. Separate cases cover FIFOs, devices and symbolic links
 * under both FinalLink choices.
 */
#include "app/platform/ReadOnlyFile.h"

#include "app/Utf8Paths.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::studio::platform::FinalLink;
using kalvor::studio::platform::ReadOnlyFile;
using kalvor::testsupport::ScopedOpenSwap;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using Refusal = ReadOnlyFile::Refusal;

namespace
{
    std::string contentOf (ReadOnlyFile& file)
    {
        // The buffer is 16 bytes longer than size(), so any bytes beyond the reported size would
        // also be read and fail the comparison.
        std::string bytes (static_cast<std::size_t> (file.size()) + 16, '\0');
        const auto got = file.readAt (0, bytes.data(), bytes.size());
        // A negative result empties the string, so a refused file compares equal to "".
        bytes.resize (got < 0 ? 0 : static_cast<std::size_t> (got));
        return bytes;
    }

    struct Case
    {
        std::string name;
        Refusal refusal;
        std::string content;
    };

    void expectOpens (const TestFolder& folder, const std::vector<Case>& cases, FinalLink finalLink = FinalLink::follow)
    {
        for (const auto& [name, refusal, content] : cases)
        {
            SCOPED_TRACE (name);
            // The limit is inclusive: "limit" holds exactly 10 bytes and opens, while "large"
            // holds 11 and is refused as tooLarge.
            auto file = ReadOnlyFile::open (folder / name, finalLink, 10);
            EXPECT_EQ (file.refusal(), refusal);
            EXPECT_EQ (file.isOpen(), refusal == Refusal::none);
            EXPECT_EQ (contentOf (file), content);
        }
    }
} // namespace

TEST (ReadOnlyFile, OpensOnlyARegularFileWithinTheLimit)
{
    TestFolder folder;
    writeFile (folder / "small", "hello");
    writeFile (folder / "limit", "0123456789");
    writeFile (folder / "large", "0123456789!");
    std::filesystem::create_directories (folder / "folder");

    // An absent path is refused as notARegularFile, not with a refusal of its own; error() keeps
    // the system's reason, as checked below.
    expectOpens (folder, { { "small", Refusal::none, "hello" }, { "limit", Refusal::none, "0123456789" }, { "large", Refusal::tooLarge, "" }, { "folder", Refusal::notARegularFile, "" }, { "absent", Refusal::notARegularFile, "" } });

    auto file = ReadOnlyFile::open (folder / "small", FinalLink::refuse);
    EXPECT_EQ (file.size(), 5u);
    std::string tail (8, '\0');
    // A read from offset 3 of the 5-byte "hello" returns only the 2 bytes left, "lo". A read at
    // offset 5, the end, returns 0.
    EXPECT_EQ (file.readAt (3, tail.data(), tail.size()), 2);
    EXPECT_EQ (tail.substr (0, 2), "lo");
    EXPECT_EQ (file.readAt (5, tail.data(), tail.size()), 0);

    // The same file has the same identity through every open; another file has another.
    EXPECT_EQ (ReadOnlyFile::open (folder / "small", FinalLink::follow).identity(), file.identity());
    EXPECT_NE (ReadOnlyFile::open (folder / "limit", FinalLink::follow).identity(), file.identity());

    const auto absent = ReadOnlyFile::open (folder / "absent", FinalLink::follow);
    EXPECT_EQ (absent.error(), std::errc::no_such_file_or_directory);
    // An empty path is refused like any path that does not lead to a regular file.
    EXPECT_EQ (ReadOnlyFile::open ({}, FinalLink::follow).refusal(), Refusal::notARegularFile);
}

// What the path leads to when the system opens it is what counts, not what stood there a
// moment before.
TEST (ReadOnlyFile, JudgesWhatItOpensNotWhatStoodThereBefore)
{
    TestFolder folder;

    struct Swap
    {
        std::string name;
        std::function<void (const std::filesystem::path&)> swap;
        Refusal refusal;
        std::string content;
    };

    // Each case first writes "judged", 6 bytes and within the limit, and its swap replaces that
    // during the open. The larger file holds 23 bytes, so it is refused as tooLarge. A folder or
    // nothing is refused as notARegularFile. Another small file opens with its own content.
    for (const auto& [name, swap, refusal, content] : {
             Swap { "larger file", [] (const std::filesystem::path& path)
                    { kalvor::testsupport::replaceWithFile (path, "far more than ten bytes"); },
                    Refusal::tooLarge,
                    "" },
             Swap { "other file", [] (const std::filesystem::path& path)
                    { kalvor::testsupport::replaceWithFile (path, "other"); },
                    Refusal::none,
                    "other" },
             Swap { "folder", [] (const std::filesystem::path& path)
                    {
                        std::filesystem::remove (path);
                        std::filesystem::create_directories (path);
                    },
                    Refusal::notARegularFile,
                    "" },
             Swap { "nothing", [] (const std::filesystem::path& path)
                    { std::filesystem::remove (path); },
                    Refusal::notARegularFile,
                    "" },
         })
    {
        SCOPED_TRACE (name);
        const auto path = folder / name;
        writeFile (path, "judged");

        // The swap runs while ReadOnlyFile::open opens the path. swapped() is checked below so
        // that a case cannot pass merely because no swap happened.
        const ScopedOpenSwap swapAtOpen (path, [&swapFile = swap, &path]
                                         { swapFile (path); });
        auto file = ReadOnlyFile::open (path, FinalLink::follow, 10);

        EXPECT_TRUE (swapAtOpen.swapped());
        EXPECT_EQ (file.refusal(), refusal);
        EXPECT_EQ (contentOf (file), content);
    }
}

// Linux only: FIFOs, devices, and symbolic links (which the mingw library cannot make).
#if ! defined(_WIN32)
TEST (ReadOnlyFile, NeitherWaitsForAFifoNorTakesADeviceAndRefusesALinkWhenAsked)
{
    TestFolder folder;
    writeFile (folder / "small", "hello");
    std::filesystem::create_symlink (folder / "small", folder / "link");
    std::filesystem::create_symlink (folder / "absent", folder / "dangling");
    std::filesystem::create_symlink (folder.path(), folder / "folderLink");
    kalvor::testsupport::replaceWithFifo (folder / "fifo");
    // /dev/zero is a character device. Reached through a link, it must still be refused rather
    // than read as an endless stream of bytes.
    std::filesystem::create_symlink ("/dev/zero", folder / "zero");

    // Opening the FIFO in the usual way would wait for a writer for ever; this test ends.
    expectOpens (folder, { { "link", Refusal::none, "hello" }, { "dangling", Refusal::notARegularFile, "" }, { "folderLink", Refusal::notARegularFile, "" }, { "fifo", Refusal::notARegularFile, "" }, { "zero", Refusal::notARegularFile, "" } });

    // With FinalLink::refuse, a link as the path's last component is refused even though its
    // target "small" is a regular file.
    expectOpens (folder, { { "small", Refusal::none, "hello" }, { "link", Refusal::notARegularFile, "" }, { "fifo", Refusal::notARegularFile, "" } }, FinalLink::refuse);

    // Identity follows the link to the file it names, so opening the link and opening its target
    // give the same identity.
    EXPECT_EQ (ReadOnlyFile::open (folder / "link", FinalLink::follow).identity(), ReadOnlyFile::open (folder / "small", FinalLink::follow).identity());
}

TEST (ReadOnlyFile, AFifoOrALinkPutInTheFilesPlaceAsItIsOpenedIsJudgedAsSuch)
{
    TestFolder folder;
    writeFile (folder / "secret", "secret");

    struct Swap
    {
        std::string name;
        bool fifo;
        FinalLink finalLink;
        Refusal refusal;
        std::string content;
    };

    for (const auto& [name, fifo, finalLink, refusal, content] : { Swap { "fifo", true, FinalLink::follow, Refusal::notARegularFile, "" },
                                                                   Swap { "refused link", false, FinalLink::refuse, Refusal::notARegularFile, "" },
                                                                   Swap { "followed link", false, FinalLink::follow, Refusal::none, "secret" } })
    {
        SCOPED_TRACE (name);
        const auto path = folder / name;
        writeFile (path, "judged");

        // fifo is copied into the lambda, which decides whether the swap puts a FIFO or a link to
        // "secret" in the file's place.
        const ScopedOpenSwap swapAtOpen (path, [&, fifo = fifo]
                                         {
                                             if (fifo)
                                                 kalvor::testsupport::replaceWithFifo (path);
                                             else
                                                 kalvor::testsupport::replaceWithLink (path, folder / "secret"); });
        auto file = ReadOnlyFile::open (path, finalLink);

        EXPECT_TRUE (swapAtOpen.swapped());
        EXPECT_EQ (file.refusal(), refusal);
        EXPECT_EQ (contentOf (file), content);
    }
}
#endif
