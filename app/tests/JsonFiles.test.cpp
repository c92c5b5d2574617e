#include "app/JsonFiles.h"

#include "testsupport/TestFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    template <typename Function>
    std::pair<std::string, std::chrono::milliseconds> failureAndDuration (Function&& function)
    {
        const auto start = std::chrono::steady_clock::now();
        std::string message = "<no exception>";

        try
        {
            function();
        }
        catch (const std::runtime_error& e)
        {
            message = e.what();
        }

        return { message, std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start) };
    }
} // namespace

TEST (ReadJsonFile, SkipsLineAndBlockComments)
{
    TestFolder folder;
    writeFile (folder / "c.json", "{\n  \"a\": 1, // after a member\n  \"b\": [2] /* before the brace */\n}\n");

    const auto document = readJsonFile (folder / "c.json");
    EXPECT_EQ ((*document)["a"].GetInt(), 1);
    EXPECT_EQ ((*document)["b"][0].GetInt(), 2);
}

TEST (ReadJsonFile, MissingFileFailsAtOnce)
{
    TestFolder folder;
    const auto path = folder / "absent.json";

    const auto [message, duration] = failureAndDuration ([&]
                                                         { readJsonFile (path); });
    EXPECT_EQ (message, "can't open: " + path.string());
    EXPECT_LT (duration, std::chrono::milliseconds (150)); // no retry pause for a file that is not there
}

TEST (ReadJsonFile, UnparsableFileIsTriedThreeTimesBeforeItCountsAsBroken)
{
    TestFolder folder;

    for (const char* content : { "", "{} {}", "{\"a\": 1,}" })
    {
        const auto path = folder / "broken.json";
        writeFile (path, content);

        const auto [message, duration] = failureAndDuration ([&]
                                                             { readJsonFile (path); });
        EXPECT_EQ (message, "error while parsing json file: " + path.string()) << content;
        EXPECT_GE (duration, std::chrono::milliseconds (600)) << "three attempts, each followed by a 200 ms pause";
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

    EXPECT_EQ (failureAndDuration ([&]
                                   { readJsonFile (broken, JsonReadPause::none); })
                   .first,
               "error while parsing json file: " + broken.string());
    EXPECT_EQ ((*readJsonFile (good, JsonReadPause::none))["a"].GetInt(), 1);
    EXPECT_EQ (failureAndDuration ([&]
                                   { readJsonFile (folder / "absent.json", JsonReadPause::none); })
                   .first,
               "can't open: " + (folder / "absent.json").string());
}

TEST (ReadJsonFile, AFileRepairedBetweenAttemptsIsRead)
{
    TestFolder folder;
    const auto path = folder / "halfway.json";
    writeFile (path, "{\"a\":");

    std::thread repair ([&]
                        {
                            std::this_thread::sleep_for (std::chrono::milliseconds (250));
                            writeFile (path, "{\"a\": 5}"); });

    const auto document = readJsonFile (path);
    repair.join();
    EXPECT_EQ ((*document)["a"].GetInt(), 5);
}

TEST (WriteTextFile, CreatesOrTruncates)
{
    TestFolder folder;
    const auto path = folder / "out.txt";

    writeTextFile (path, "a longer first text");
    writeTextFile (path, "short");
    EXPECT_EQ (readFile (path), "short");

    const auto [message, duration] = failureAndDuration ([&]
                                                         { writeTextFile (folder / "no" / "such" / "folder.txt", "x"); });
    EXPECT_EQ (message, "can't open: " + (folder / "no" / "such" / "folder.txt").string());
}

TEST (WriteTextFile, AFailedWriteThrowsInsteadOfPassingAsWritten)
{
    if (::access ("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";

    const auto [message, duration] = failureAndDuration ([]
                                                         { writeTextFile ("/dev/full", std::string (1 << 16, 'x')); });
    EXPECT_EQ (message, "can't write: /dev/full");
}

TEST (FolderAndFileFunctions, CreateRemoveAndExist)
{
    TestFolder folder;
    const auto nested = folder / "a" / "b" / "c";

    createFolder (nested);
    EXPECT_TRUE (fileExists (nested));

    const auto [message, duration] = failureAndDuration ([&]
                                                         { createFolder (nested); });
    EXPECT_EQ (message, "can't create folder: " + nested.string() + ", it already exists");

    writeFile (nested / "f.txt", "x");
    EXPECT_TRUE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (fileExists (nested / "f.txt"));
}
