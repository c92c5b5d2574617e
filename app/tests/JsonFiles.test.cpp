/*
 * Tests the JSON and plain file helpers on ordinary files. Covered are reading JSON with comments,
 * and refusing a missing file, a directory or a file over the size limit with one "can't open"
 * message. The pause between read attempts is checked to change no result, and writing, folder
 * creation and removal are tested. Errors are compared as whole messages built from the path's
 * UTF-8 form.
 */
#include "app/JsonFiles.h"
#include "app/RegularFiles.h"

#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::messageOf;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (ReadJsonFile, SkipsLineAndBlockComments)
{
    TestFolder folder;
    // Both comment kinds sit inside the object, so the reader must accept them rather than report
    // a parse error.
    writeFile (folder / "c.json", "{\n  \"a\": 1, // after a member\n  \"b\": [2] /* before the brace */\n}\n");

    const auto document = readJsonFile (folder / "c.json");
    EXPECT_EQ ((*document)["a"].GetInt(), 1);
    EXPECT_EQ ((*document)["b"][0].GetInt(), 2);
}

TEST (ReadJsonFile, MissingFileFailsWithItsPath)
{
    TestFolder folder;
    const auto path = folder / "absent.json";

    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (path); }),
               "can't open: " + kalvor::studio::utf8Of (path));
}

TEST (ReadJsonFile, WhatIsNoRegularFileOfADocumentsSizeFailsAsUnopenable)
{
    TestFolder folder;
    std::filesystem::create_directories (folder / "folder.json");
    writeFile (folder / "huge.json", "");
    // One byte over largestJsonFile. resize_file extends the file without the test writing its
    // contents.
    std::filesystem::resize_file (folder / "huge.json", kalvor::studio::largestJsonFile + 1);

    // Reading the huge file would fill the memory: the reader answers at once. (FIFOs and
    // devices: JsonFilesLinux.test.cpp.)
    for (const auto& path : { folder / "folder.json", folder / "huge.json" })
    {
        EXPECT_EQ (messageOf ([&]
                              { readJsonFile (path); }),
                   "can't open: " + kalvor::studio::utf8Of (path));
    }
}

TEST (ReadJsonFile, WithoutThePauseFailuresAndResultsStayTheSame)
{
    // The pause only spaces out the attempts; the answer is the same. (That nothing waits
    // is measured by the kit editor's pad benchmark, not timed here.)
    TestFolder folder;
    const auto broken = folder / "broken.json";
    const auto good = folder / "good.json";
    writeFile (broken, "{\"a\": 1,}");
    writeFile (good, "{\"a\": 1}");

    // A trailing comma is a parse error, with a message prefix that differs from a file that
    // cannot be opened.
    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (broken, JsonReadPause::none); }),
               "error while parsing json file: " + kalvor::studio::utf8Of (broken));
    EXPECT_EQ ((*readJsonFile (good, JsonReadPause::none))["a"].GetInt(), 1);
    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (folder / "absent.json", JsonReadPause::none); }),
               "can't open: " + kalvor::studio::utf8Of (folder / "absent.json"));
}

TEST (WriteTextFile, CreatesOrTruncates)
{
    TestFolder folder;
    const auto path = folder / "out.txt";

    writeTextFile (path, "a longer first text");
    // The second, shorter write must truncate; otherwise the file would read "short" followed by
    // the rest of the first text.
    writeTextFile (path, "short");
    EXPECT_EQ (readFile (path), "short");

    // Missing parent folders are not created, so the write fails when opening.
    EXPECT_EQ (messageOf ([&]
                          { writeTextFile (folder / "no" / "such" / "folder.txt", "x"); }),
               "can't open: " + kalvor::studio::utf8Of (folder / "no" / "such" / "folder.txt"));
}

TEST (FolderAndFileFunctions, CreateRemoveAndExist)
{
    TestFolder folder;
    const auto nested = folder / "a" / "b" / "c";

    createFolder (nested);
    EXPECT_TRUE (fileExists (nested));

    // createFolder makes missing parents, as the nested path shows, but fails on a folder that
    // already exists.
    EXPECT_EQ (messageOf ([&]
                          { createFolder (nested); }),
               "can't create folder: " + kalvor::studio::utf8Of (nested) + ", it already exists");

    writeFile (nested / "f.txt", "x");
    // Reports whether something was removed: true the first time, false once the file is gone,
    // without throwing.
    EXPECT_TRUE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (fileExists (nested / "f.txt"));
}
