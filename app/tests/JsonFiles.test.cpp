#include "app/JsonFiles.h"

#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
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
    /** A named pipe standing in for a file whose content changes between reads: each time
        a reader opens it, it is given the next of the texts (the last one again once they
        run out). Every read is seen, and no read can come before or after a change of the
        content, however slowly either side runs. */
    class ChangingFile
    {
    public:
        ChangingFile (std::filesystem::path fifoPath, std::vector<std::string> textsToServe)
            : path (std::move (fifoPath)), texts (std::move (textsToServe))
        {
            if (::mkfifo (path.c_str(), 0600) != 0)
                throw std::runtime_error ("mkfifo failed");

            // A reader's close of its end, seen without racing it.
            watch = ::inotify_init1 (IN_CLOEXEC);
            ::inotify_add_watch (watch, path.c_str(), IN_CLOSE_NOWRITE);

            writer = std::thread ([this]
                                  { serve(); });
        }

        ~ChangingFile()
        {
            // A reader end of our own lets the writer's pending open return, so that it
            // sees the stop.
            stopping = true;
            while (! finished)
            {
                const int release = ::open (path.c_str(), O_RDONLY | O_NONBLOCK);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                ::close (release);
            }

            writer.join();
            ::close (watch);
            std::filesystem::remove (path);
        }

        /** How many times a reader opened the file. */
        int reads() const { return served; }

    private:
        void serve()
        {
            // A reader that goes early must not end the test program.
            sigset_t pipeSignal;
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

            while (! stopping)
            {
                const int out = ::open (path.c_str(), O_WRONLY); // waits for a reader
                if (out < 0)
                    break;

                if (! stopping)
                {
                    const auto& text = texts[std::min<std::size_t> (static_cast<std::size_t> (served), texts.size() - 1)];
                    [[maybe_unused]] const auto written = ::write (out, text.data(), text.size());
                    ++served;
                }

                ::close (out);

                // The next open must wait for the next read, not join this one: the reader
                // closes its end first.
                waitForReaderToClose();
            }

            finished = true;
        }

        void waitForReaderToClose()
        {
            for (;;)
            {
                pollfd entry { watch, POLLIN, 0 };
                if (::poll (&entry, 1, 10) <= 0)
                {
                    if (stopping)
                        return;
                    continue;
                }

                alignas (inotify_event) char events[4096];
                const auto length = ::read (watch, events, sizeof (events));
                for (ssize_t at = 0; at < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (events + at);
                    if ((event->mask & IN_CLOSE_NOWRITE) != 0)
                        return;
                    at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
                }
            }
        }

        std::filesystem::path path;
        std::vector<std::string> texts;
        std::atomic<bool> stopping { false }, finished { false };
        std::atomic<int> served { 0 };
        int watch = -1;
        std::thread writer;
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

TEST (ReadJsonFile, UnparsableFileIsReadThreeTimesBeforeItCountsAsBroken)
{
    TestFolder folder;

    for (const char* content : { "", "{} {}", "{\"a\": 1,}" })
    {
        const auto path = folder / "broken.json";
        ChangingFile broken (path, { content });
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
