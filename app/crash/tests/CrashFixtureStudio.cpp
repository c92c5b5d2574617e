// A stand-in for the studio in the crash-collection tests. It starts crash collection the
// way the studio's start-up does (helper check first, then initialise, a main window and
// the report notifier), ends it the way its shut-down does, and talks to the test through
// its standard streams:
//
//   out: "SESSION <folder>", "PROBLEM <text>", "BOX <title>|<message>|<buttons>",
//        "IDLE" (notifier has nothing left to do), "LOG <logger line>", "FINISHED"
//   in:  "crash" (fault on the message thread), "abort", "show-folder", "quit"
//
// Line breaks inside a line are written as "\n". Environment switches:
//   KALVOR_FIXTURE_ANSWER=reveal   answer report boxes with their first button (default: last)
//   KALVOR_FIXTURE_HELPER=exit|hang   as crash helper, end at once or never answer
//   KALVOR_FIXTURE_FREE_DESCRIPTORS=n   only n descriptors can be opened while crash
//                                       collection starts, so its helper cannot be prepared
//   KALVOR_FIXTURE_EARLIER_BOX=1   a question of the studio's own ("Earlier question") is
//                                  open at start; it is answered once the notifier waits
//                                  for it, or once another box opened over it, which
//                                  is written as "OVERLAP <title>"

#include "app/crash/Crash.h"
#include "app/crash/CrashReportNotifier.h"

#include "app/Utf8Paths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    namespace crash = kalvor::studio::crash;

    void say (const juce::String& line)
    {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
        const auto text = line.replace ("\r", "\\r").replace ("\n", "\\n") + "\n";
        std::fputs (text.toRawUTF8(), stdout);
        std::fflush (stdout);
    }

    class StdoutLogger final : public juce::Logger
    {
        void logMessage (const juce::String& message) override { say ("LOG " + message); }
    };

    [[gnu::noinline]] void fixtureCrashOnMessageThread()
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }

    juce::File findOwnSessionFolder()
    {
        const auto sessions = crash::getCrashReportsFolder().getChildFile ("Sessions");

        for (const auto& folder : sessions.findChildFiles (juce::File::findDirectories, false, "*"))
        {
            const auto metadata = juce::JSON::parse (folder.getChildFile ("session.json").loadFileAsString());

            if (static_cast<int> (metadata["processId"]) == static_cast<int> (::getpid()))
                return folder;
        }

        return {};
    }

    /** Lowers the descriptor limit so that exactly `count` more descriptors can be opened;
    returns the limit to put back. */
    rlimit limitFreeDescriptors (int count)
    {
        rlimit previous {};
        ::getrlimit (RLIMIT_NOFILE, &previous);

        // The listing's own descriptor is gone by now: keep only those still open.
        std::vector<int> open;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
            if (const auto fd = std::stoi (kalvor::studio::utf8Of (entry.path().filename())); ::fcntl (fd, F_GETFD) != -1)
                open.push_back (fd);

        rlimit lowered = previous;
        for (rlim_t limit = 0; limit < previous.rlim_cur; ++limit)
        {
            const auto used = std::count_if (open.begin(), open.end(), [limit] (int fd)
                                             { return static_cast<rlim_t> (fd) < limit; });

            if (limit - static_cast<rlim_t> (used) == static_cast<rlim_t> (count))
            {
                lowered.rlim_cur = limit;
                break;
            }
        }

        ::setrlimit (RLIMIT_NOFILE, &lowered);
        return previous;
    }

    class FixtureStudio final : public juce::JUCEApplication, private juce::Timer
    {
    public:
        const juce::String getApplicationName() override { return "Crash Fixture Studio"; }
        const juce::String getApplicationVersion() override { return "2.2.3"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& commandLine) override
        {
            // Crashing on purpose is this program's job; leave no kernel core files around.
            rlimit noCore { 0, 0 };
            ::setrlimit (RLIMIT_CORE, &noCore);

            const auto helperSwitch = commandLine.startsWith ("--studio-crash-helper");
            const auto misbehaviour = juce::SystemStats::getEnvironmentVariable ("KALVOR_FIXTURE_HELPER", {});

            if (helperSwitch && misbehaviour == "exit")
            {
                helperMode = true;
                quit();
                return;
            }

            if (helperSwitch && misbehaviour == "hang")
                for (;;)
                    std::this_thread::sleep_for (std::chrono::hours (1));

            if (crash::runCrashHelperIfRequested (commandLine))
            {
                helperMode = true;
                quit();
                return;
            }

            juce::Logger::setCurrentLogger (&logger);

            if (const auto free = juce::SystemStats::getEnvironmentVariable ("KALVOR_FIXTURE_FREE_DESCRIPTORS", {}); free.isNotEmpty())
            {
                const auto previous = limitFreeDescriptors (free.getIntValue());
                crash::initialise (getApplicationVersion());
                ::setrlimit (RLIMIT_NOFILE, &previous);
            }
            else
            {
                crash::initialise (getApplicationVersion());
            }

            say ("SESSION " + findOwnSessionFolder().getFullPathName());

            if (const auto problem = crash::initialisationProblem(); problem.isNotEmpty())
                say ("PROBLEM " + problem);

            window = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
            window->setSize (480, 320);
            window->setVisible (true);

            if (juce::SystemStats::getEnvironmentVariable ("KALVOR_FIXTURE_EARLIER_BOX", {}) == "1")
                juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                  .withTitle (earlierBoxTitle)
                                                  .withMessage ("Recover what was open?")
                                                  .withButton ("Later"),
                                              nullptr);

            notifier = std::make_unique<crash::CrashReportNotifier> (*window);
            startTimer (20);

            std::thread ([]
                         {
                             std::string command;

                             while (std::getline (std::cin, command))
                             {
                                 if (command == "crash")
                                     juce::MessageManager::callAsync (fixtureCrashOnMessageThread);
                                 else if (command == "abort")
                                     juce::MessageManager::callAsync ([] { std::abort(); });
                                 else if (command == "show-folder")
                                     juce::MessageManager::callAsync (crash::showCrashReportsFolder);
                                 else if (command == "quit")
                                     break;
                             }

                             juce::MessageManager::callAsync ([] { quit(); }); })
                .detach();
        }

        void shutdown() override
        {
            if (helperMode)
                return;

            stopTimer();
            notifier.reset();
            window.reset();
            crash::finish();
            say ("FINISHED");
            juce::Logger::setCurrentLogger (nullptr);
        }

        void systemRequestedQuit() override { quit(); }

    private:
        bool helperMode = false;
        StdoutLogger logger;
        std::unique_ptr<juce::DocumentWindow> window;
        std::unique_ptr<crash::CrashReportNotifier> notifier;
        std::vector<juce::Component::SafePointer<juce::Component>> reportedBoxes;
        bool wasIdle = false;

        static constexpr const char* earlierBoxTitle = "Earlier question";

        void timerCallback() override
        {
            bool boxOpen = false;
            std::vector<juce::AlertWindow*> boxes;

            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    boxes.push_back (box);

            for (auto* box : boxes)
            {
                boxOpen = true;

                const auto seen = std::any_of (reportedBoxes.begin(), reportedBoxes.end(), [box] (const auto& reported)
                                               { return reported.getComponent() == box; });
                if (seen)
                    continue;

                if (box->getName() == earlierBoxTitle)
                {
                    auto othersAsking = false;

                    for (auto* other : boxes)
                    {
                        if (other != box && other->isCurrentlyModal (false))
                        {
                            say ("OVERLAP " + other->getName());
                            othersAsking = true;
                        }
                    }

                    if (! othersAsking && ! notifier->isWaitingForOtherBoxes())
                        continue;
                }

                reportedBoxes.emplace_back (box);
                answer (*box);
            }

            const bool idle = ! boxOpen && notifier != nullptr && notifier->isIdle();

            if (idle && ! wasIdle)
                say ("IDLE");

            wasIdle = idle;
        }

        void answer (juce::AlertWindow& box)
        {
            juce::StringArray buttons;

            for (auto* child : box.getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (button->getButtonText());

            const auto title = box.getName();
            const auto message = box.getDescription().fromFirstOccurrenceOf (title + ". ", false, false);
            say ("BOX " + title + "|" + message + "|" + buttons.joinIntoString (","));

            const bool reveal = juce::SystemStats::getEnvironmentVariable ("KALVOR_FIXTURE_ANSWER", {}) == "reveal";
            box.triggerButtonClick (reveal ? buttons[0] : buttons[buttons.size() - 1]);
        }
    };
} // namespace

START_JUCE_APPLICATION (FixtureStudio)
