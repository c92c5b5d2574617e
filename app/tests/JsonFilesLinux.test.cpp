// Reads and writes of JSON files that only Linux can stage: a file whose content the
// kernel changes between reads (fanotify), FIFOs and devices where a file is expected, and
// a write that the device refuses (/dev/full).

#include "app/JsonFiles.h"
#include "app/RegularFiles.h"

#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kalvor::testsupport::messageOf;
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

TEST (ReadJsonFile, AFifoOrADeviceFailsAsUnopenable)
{
    TestFolder folder;
    ASSERT_EQ (::mkfifo ((folder / "fifo.json").c_str(), 0600), 0);

    // Opening the FIFO would wait for a writer for ever, reading "/dev/zero" would fill
    // the memory: the reader answers at once.
    for (const auto& path : { folder / "fifo.json", std::filesystem::path ("/dev/zero") })
    {
        EXPECT_EQ (messageOf ([&]
                              { readJsonFile (path); }),
                   "can't open: " + kalvor::studio::utf8Of (path));
    }
}

TEST (WriteTextFile, AFailedWriteThrowsInsteadOfPassingAsWritten)
{
    if (::access ("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";

    EXPECT_EQ (messageOf ([]
                          { writeTextFile ("/dev/full", std::string (1 << 16, 'x')); }),
               "can't write: /dev/full");
}
