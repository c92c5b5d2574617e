/*
 * Tests the kit file helpers: JSON reading and writing with error texts that name only the file,
 * UTF-8 path conversion, relative paths and folder membership, size-and-time stamps used to spot
 * changed files, and the TemporaryFolder guard. Each test works inside its own TestFolder, and
 * error checks compare the text that messageOf returns for a callable with the exact message
 * expected.
 */
#include "kit/KitFileUtilities.h"
#include "kit/TemporaryFolder.h"

#include "app/Utf8Paths.h"
#include "kit/tests/KitTestHelpers.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestFolder.h"

#include <limits>

using namespace kalvor::studio;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::messageOf;

TEST (KitJsonFiles, ReadRefusesAnythingButAnObjectAndNamesOnlyTheFile)
{
    TestFolder folder;

    // Arrays, numbers, strings, empty text and a cut-off object are all refused with one message,
    // so a caller cannot tell the cases apart from the text.
    const std::vector<std::pair<std::string, std::string>> refused = {
        { "[1, 2]", "Invalid JSON in kit.json" },
        { "42", "Invalid JSON in kit.json" },
        { "\"text\"", "Invalid JSON in kit.json" },
        { "", "Invalid JSON in kit.json" },
        { "{\"a\": ", "Invalid JSON in kit.json" },
    };

    for (const auto& [content, message] : refused)
    {
        // The same file is overwritten on each pass. The expected message holds "kit.json" without
        // "sub/", which shows that only the last path component is reported.
        writeFile (folder / "sub/kit.json", content);
        EXPECT_EQ (messageOf ([&]
                              { readJsonFile (folder / "sub/kit.json"); }),
                   message)
            << content;
    }

    // A missing file and a folder given as the file both end in "Cannot read" plus the last
    // component: "missing.json" and "sub".
    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (folder / "missing.json"); }),
               "Cannot read missing.json");
    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (folder / "sub"); }),
               "Cannot read sub");
}

TEST (KitJsonFiles, ReadSkipsAByteOrderMark)
{
    TestFolder folder;
    // The three leading bytes are the UTF-8 byte order mark, which must be dropped before parsing
    // or the text would be invalid JSON.
    writeFile (folder / "bom.json", "\xEF\xBB\xBF{\"name\": \"Rock\"}");

    const auto document = readJsonFile (folder / "bom.json");
    // compact prints JSON with single quotes, as the expected texts throughout these tests show.
    EXPECT_EQ (kittest::compact (document), "{'name':'Rock'}");
}

TEST (KitJsonFiles, WritesFourBlankIndentationWithoutAFinalLineFeed)
{
    TestFolder folder;
    const auto value = kittest::kit ("{'name':'Rock','instruments':[{'articulations':[]}],'n':1.5}");

    writeJsonFile (folder / "kit.json", value);

    // Nested levels add four spaces each, the empty array stays on one line as "[]", members keep
    // their order, and the text ends at "}" with no line feed.
    EXPECT_EQ (readFile (folder / "kit.json"),
               "{\n"
               "    \"name\": \"Rock\",\n"
               "    \"instruments\": [\n"
               "        {\n"
               "            \"articulations\": []\n"
               "        }\n"
               "    ],\n"
               "    \"n\": 1.5\n"
               "}");
}

TEST (KitJsonFiles, WriteFailuresNameTheFile)
{
    TestFolder folder;

    rapidjson::Document infinite (rapidjson::kObjectType);
    // Infinity has no JSON form, so serialization fails.
    infinite.AddMember ("gain", std::numeric_limits<double>::infinity(), infinite.GetAllocator());
    EXPECT_EQ (messageOf ([&]
                          { writeJsonFile (folder / "kit.json", infinite); }),
               "Cannot serialize kit.json");
    // Serialization fails before anything is opened, so no partial kit.json is left.
    EXPECT_FALSE (std::filesystem::exists (folder / "kit.json"));

    const auto small = kittest::kit ("{'name':'Rock'}");
    // The parent folder "missing" does not exist, so the file cannot be opened and the message is
    // "Cannot save".
    EXPECT_EQ (messageOf ([&]
                          { writeJsonFile (folder / "missing/kit.json", small); }),
               "Cannot save kit.json");

    rapidjson::Document large (rapidjson::kObjectType);
    // 100000 characters of padding make the text large enough to be written out at once rather
    // than held in the buffer.
    large.AddMember ("padding", rapidjson::Value (std::string (100000, 'x').c_str(), large.GetAllocator()), large.GetAllocator());

    kalvor::testsupport::ScopedFileSizeLimit limit (10);
    // A large text is written at once and fails there; a small one waits in the stream's
    // buffer and fails only when the file is closed.
    EXPECT_EQ (messageOf ([&]
                          { writeJsonFile (folder / "large.json", large); }),
               "Cannot save large.json");
    EXPECT_EQ (messageOf ([&]
                          { writeJsonFile (folder / "small.json", small); }),
               "Cannot finish saving small.json");
}

TEST (KitFilePaths, GenericUtf8KeepsABackslashThatIsPartOfALinuxFileName)
{
#if ! defined(_WIN32) // where a backslash is a separator
    // On Linux a backslash is an ordinary file name character, so it must survive as is while "/"
    // joins the components.
    EXPECT_EQ (kalvor::studio::genericUtf8Of (std::filesystem::path ("sounds/Snare") / "take\\1.wav"), "sounds/Snare/take\\1.wav");
#endif
    // A non-ASCII name read with pathFromUtf8 comes back byte for byte as the same UTF-8 text.
    EXPECT_EQ (kalvor::studio::genericUtf8Of (kalvor::studio::pathFromUtf8 ("/kits/Röck/a.wav")), "/kits/Röck/a.wav");
}

TEST (KitFilePaths, RelativePathsAndFolderMembership)
{
    // An empty relative means that lexicallyRelative gives an empty path, which happens when one
    // path is absolute and the other relative.
    struct Case
    {
        const char* path;
        const char* folder;
        const char* relative;
        bool within;
    };

    // A leading "/" stands for the root of the file system (a drive on Windows).
    const Case cases[] = {
        { "/Kits/Rock", "/Kits/Rock", ".", true },
        { "/Kits/Rock/sounds/a.k-studio", "/Kits/Rock", "sounds/a.k-studio", true },
        { "/Kits/Rock2/x", "/Kits/Rock", "../Rock2/x", false },
        { "/Kits", "/Kits/Rock", "..", false },
        { "Rock/x", "/Kits", "", false },
        { "/Kits/Rock/x", "Kits", "", false },
    };

    // A leading "/" is swapped for the real root so that the absolute cases are absolute on every
    // platform.
    const auto onRoot = [] (const std::string& path)
    { return path.starts_with ("/") ? kalvor::testsupport::fileSystemRoot() / path.substr (1) : std::filesystem::path (path); };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kalvor::studio::genericUtf8Of (lexicallyRelative (onRoot (c.path), onRoot (c.folder))), c.relative) << c.path << " in " << c.folder;
        EXPECT_EQ (isWithinFolder (onRoot (c.path), onRoot (c.folder)), c.within) << c.path << " in " << c.folder;
    }
}

TEST (KitFileStamps, ANewWriteTimeWithTheSameSizeIsAChange)
{
    TestFolder folder;
    const auto file = folder / "sounds/1.wav";
    writeFile (file, "RIFF");

    const auto stamp = fileStamp (file);
    // The stamp's size is 4 because "RIFF" is four bytes.
    EXPECT_EQ (stamp.size, 4u);
    EXPECT_NO_THROW (requireUnchangedSince (file, stamp));

    // The write time moves one second later while the size stays 4, so only the time differs from
    // the stamp.
    std::filesystem::last_write_time (file, stamp.lastWriteTime + std::chrono::seconds (1));

    EXPECT_EQ (messageOf ([&]
                          { requireUnchangedSince (file, stamp); }),
               "A kit file changed while saving: 1.wav. Try saving again.");
    // fileStamp lets the filesystem_error through for a missing file instead of turning it into a
    // kit message.
    EXPECT_THROW (fileStamp (folder / "missing.wav"), std::filesystem::filesystem_error);
}

TEST (TemporaryFolders, RemovesItsFolderUnlessReleased)
{
    TestFolder parent;

    {
        TemporaryFolder temporary (parent / "a");
        // The nested file shows that removal is recursive, not limited to an empty folder.
        writeFile (temporary.path() / "deep/file.txt", "x");
    }
    EXPECT_FALSE (std::filesystem::exists (parent / "a"));

    {
        TemporaryFolder temporary (parent / "b");
        // After the move the source holds an empty path, so only one object ever owns, and
        // removes, the folder.
        TemporaryFolder moved (std::move (temporary));
        EXPECT_TRUE (temporary.path().empty());
        // release empties the path, so the destructor leaves folder "b" in place.
        moved.release();
        EXPECT_TRUE (moved.path().empty());
    }
    EXPECT_TRUE (std::filesystem::is_directory (parent / "b"));
}

TEST (TemporaryFolders, NeverTakesOverAFolderThatExists)
{
    TestFolder parent;
    writeFile (parent / "existing/keep.txt", "keep");

    // An existing folder is refused rather than reused, and its contents are left untouched.
    EXPECT_EQ (messageOf ([&]
                          { TemporaryFolder temporary (parent / "existing"); }),
               "Cannot create the temporary kit folder.");
    EXPECT_EQ (readFile (parent / "existing/keep.txt"), "keep");

    // The parent "missing" does not exist and is not created; this failure comes through as
    // filesystem_error, not as a kit message.
    EXPECT_THROW (TemporaryFolder (parent / "missing/child"), std::filesystem::filesystem_error);
}
