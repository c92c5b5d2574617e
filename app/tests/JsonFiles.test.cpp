#include "app/JsonFiles.h"
#include "app/RegularFiles.h"

#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kalvor::testsupport::messageOf;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    /** A regular file whose content changes between reads: each time a reader opens it, it
        is given the next of the texts (the last one again once they run out). Every open
        is held by the kernel until the file holds its text (fanotify's permission events),
        so every read is seen, and no read can come before or after a change of the content,
        however slowly either side runs. Needs the right to watch the file system
        (CAP_SYS_ADMIN); available() tells. */
    class ChangingFile
    {
    public:
        ChangingFile (std::filesystem::path filePath, std::vector<std::string> textsToServe)
            : path (std::move (filePath)), texts (std::move (textsToServe))
        {
            writeFile (path, texts.front());

            // The events carry a descriptor of the file open for writing, through which
            // the text is changed without an open of our own (which would be held too).
            group = ::fanotify_init (FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDWR | O_LARGEFILE);
            if (group < 0)
                return;

            if (::fanotify_mark (group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0)
            {
                ::close (group);
                group = -1;
                return;
            }

            answering = std::thread ([this]
                                     { answerOpens(); });
        }

        ~ChangingFile()
        {
            stopping = true;

            if (answering.joinable())
                answering.join();

            if (group >= 0)
                ::close (group);
        }

        bool available() const { return group >= 0; }

        /** How many times a reader opened the file. */
        int reads() const { return served; }

    private:
        void answerOpens()
        {
            while (! stopping)
            {
                pollfd entry { group, POLLIN, 0 };
                if (::poll (&entry, 1, 10) <= 0)
                    continue;

                alignas (fanotify_event_metadata) char events[4096];
                const auto length = ::read (group, events, sizeof (events));
                auto* event = reinterpret_cast<fanotify_event_metadata*> (events);

                for (auto remaining = length; FAN_EVENT_OK (event, remaining); event = FAN_EVENT_NEXT (event, remaining))
                {
                    if ((event->mask & FAN_OPEN_PERM) != 0 && event->fd >= 0)
                    {
                        const auto& text = texts[std::min<std::size_t> (static_cast<std::size_t> (served), texts.size() - 1)];
                        [[maybe_unused]] const auto cut = ::ftruncate (event->fd, 0);
                        [[maybe_unused]] const auto written = ::pwrite (event->fd, text.data(), text.size(), 0);
                        ++served;

                        const fanotify_response allow { event->fd, FAN_ALLOW };
                        [[maybe_unused]] const auto answered = ::write (group, &allow, sizeof (allow));
                    }

                    if (event->fd >= 0)
                        ::close (event->fd);
                }
            }
        }

        std::filesystem::path path;
        std::vector<std::string> texts;
        std::atomic<bool> stopping { false };
        std::atomic<int> served { 0 };
        int group = -1;
        std::thread answering;
    };
} // namespace

TEST (ReadJsonFile, SkipsLineAndBlockComments)
{
    TestFolder folder;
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
    ASSERT_EQ (::mkfifo ((folder / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_directories (folder / "folder.json");
    writeFile (folder / "huge.json", "");
    std::filesystem::resize_file (folder / "huge.json", kalvor::studio::largestJsonFile + 1);

    // Opening the FIFO would wait for a writer for ever, reading "/dev/zero" or the huge
    // file would fill the memory: the reader answers at once.
    for (const auto& path : { folder / "fifo.json", folder / "folder.json", folder / "huge.json", std::filesystem::path ("/dev/zero") })
    {
        EXPECT_EQ (messageOf ([&]
                              { readJsonFile (path); }),
                   "can't open: " + kalvor::studio::utf8Of (path));
    }
}

TEST (ReadJsonFile, UnparsableFileIsReadThreeTimesBeforeItCountsAsBroken)
{
    TestFolder folder;

    for (const char* content : { "", "{} {}", "{\"a\": 1,}" })
    {
        const auto path = folder / "broken.json";
        ChangingFile broken (path, { content });
        if (! broken.available())
            GTEST_SKIP() << "watching opens needs CAP_SYS_ADMIN";

        EXPECT_EQ (messageOf ([&]
                              { readJsonFile (path); }),
                   "error while parsing json file: " + kalvor::studio::utf8Of (path))
            << content;
        EXPECT_EQ (broken.reads(), 3) << content;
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

    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (broken, JsonReadPause::none); }),
               "error while parsing json file: " + kalvor::studio::utf8Of (broken));
    EXPECT_EQ ((*readJsonFile (good, JsonReadPause::none))["a"].GetInt(), 1);
    EXPECT_EQ (messageOf ([&]
                          { readJsonFile (folder / "absent.json", JsonReadPause::none); }),
               "can't open: " + kalvor::studio::utf8Of (folder / "absent.json"));
}

TEST (ReadJsonFile, AFileRepairedBetweenAttemptsIsRead)
{
    TestFolder folder;
    const auto path = folder / "halfway.json";

    // The first read finds a writer halfway through; the next one finds its work done.
    ChangingFile halfway (path, { "{\"a\":", "{\"a\": 5}" });
    if (! halfway.available())
        GTEST_SKIP() << "watching opens needs CAP_SYS_ADMIN";

    const auto document = readJsonFile (path);
    EXPECT_EQ ((*document)["a"].GetInt(), 5);
    EXPECT_EQ (halfway.reads(), 2);
}

TEST (WriteTextFile, CreatesOrTruncates)
{
    TestFolder folder;
    const auto path = folder / "out.txt";

    writeTextFile (path, "a longer first text");
    writeTextFile (path, "short");
    EXPECT_EQ (readFile (path), "short");

    EXPECT_EQ (messageOf ([&]
                          { writeTextFile (folder / "no" / "such" / "folder.txt", "x"); }),
               "can't open: " + kalvor::studio::utf8Of (folder / "no" / "such" / "folder.txt"));
}

TEST (WriteTextFile, AFailedWriteThrowsInsteadOfPassingAsWritten)
{
    if (::access ("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";

    EXPECT_EQ (messageOf ([]
                          { writeTextFile ("/dev/full", std::string (1 << 16, 'x')); }),
               "can't write: /dev/full");
}

TEST (FolderAndFileFunctions, CreateRemoveAndExist)
{
    TestFolder folder;
    const auto nested = folder / "a" / "b" / "c";

    createFolder (nested);
    EXPECT_TRUE (fileExists (nested));

    EXPECT_EQ (messageOf ([&]
                          { createFolder (nested); }),
               "can't create folder: " + kalvor::studio::utf8Of (nested) + ", it already exists");

    writeFile (nested / "f.txt", "x");
    EXPECT_TRUE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (removeFileIfExists (nested / "f.txt"));
    EXPECT_FALSE (fileExists (nested / "f.txt"));
}
