/*
 * Tests the guarded steps of workflowedge. run catches whatever a step throws, logs it through
 * LogHistory and hands one message to the display, returning false, or true when the step
 * completes. runRestoring also calls a restore before the display. ScopedFault throws from a hook
 * at a chosen place, only while it lives. Each check reads the newest log line, so it relies on
 * the run just made writing last.
 */
#include "app/WorkflowEdge.h"

#include "app/LogHistory.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace
{
    // The newest LogHistory line, or an empty string while the history has none.
    std::string lastLogLine()
    {
        const auto lines = LogHistory::getInstance().snapshot();
        return lines.empty() ? std::string() : lines.back();
    }
} // namespace

TEST (WorkflowEdge, AnEscapingExceptionIsLoggedAndHandedToTheFailureDisplay)
{
    struct Case
    {
        const char* what;
        std::function<void()> step;
        std::string shown;
    };

    // A std::exception shows its own what() text byte for byte; std::bad_alloc and a thrown value
    // that is not an exception get fixed messages.
    const std::vector<Case> cases {
        { "a std::exception", []
          { throw std::runtime_error ("Cannot write R\xc3\xa4"
                                      "de.k-studio"); },
          "Cannot write R\xc3\xa4"
          "de.k-studio" },
        { "running out of memory", []
          { throw std::bad_alloc(); },
          "There was not enough memory to finish this step." },
        { "anything else", []
          { throw 42; },
          "An unexpected error stopped this step." },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> shown;
        // run returns false and calls the display once, with the message the case expects.
        EXPECT_FALSE (workflowedge::run ("kit save", c.step, [&] (const std::string& message)
                                         { shown.push_back (message); }))
            << c.what;
        EXPECT_EQ (shown, std::vector<std::string> { c.shown }) << c.what;
        // The log line is "[error]: ", the edge name, " failed: " and the same message that was
        // shown.
        EXPECT_EQ (lastLogLine(), "[error]: kit save failed: " + c.shown) << c.what;
    }

    // A display that fails in turn is logged; nothing escapes.
    EXPECT_FALSE (workflowedge::run (
        "preview", []
        { throw std::runtime_error ("gone"); },
        [] (const std::string&)
        { throw std::runtime_error ("no box"); }));
    // When the display throws, run still returns false, and the last log line names the display
    // failure instead of the step's.
    EXPECT_EQ (lastLogLine(), "[error]: preview: the failure could not be shown");

    bool ran = false;
    // Without a display argument, run still runs the step and returns true when it completes.
    EXPECT_TRUE (workflowedge::run ("timer", [&]
                                    { ran = true; }));
    EXPECT_TRUE (ran);
}

TEST (WorkflowEdge, AFailedStepIsPutBackBeforeItIsShownAndARestoreThatThrowsHidesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> restore;
        std::vector<std::string> events;
        std::string lastLog;
    };

    std::vector<std::string> events;
    // The events fix the order: a restore runs before the display; a throwing restore still lets
    // the step's message be shown but writes the last log line; an empty restore is skipped.
    const std::vector<Case> cases {
        { "a restore that runs through", [&]
          { events.push_back ("restored"); },
          { "restored", "shown: Cannot load Kick.k-studio" },
          "[error]: sound load result failed: Cannot load Kick.k-studio" },
        { "a restore that throws", [&]
          {
              events.push_back ("restoring");
              throw std::runtime_error ("no progress bar");
          },
          { "restoring", "shown: Cannot load Kick.k-studio" },
          "[error]: sound load result: what the failed step left could not be put back: no progress bar" },
        { "no restore", {}, { "shown: Cannot load Kick.k-studio" }, "[error]: sound load result failed: Cannot load Kick.k-studio" },
    };

    for (const auto& c : cases)
    {
        // All cases share events through their lambdas, so each case starts from an empty list.
        events.clear();
        EXPECT_FALSE (workflowedge::runRestoring (
            "sound load result", []
            { throw std::runtime_error ("Cannot load Kick.k-studio"); },
            c.restore,
            [&] (const std::string& message)
            { events.push_back ("shown: " + message); }))
            << c.what;
        EXPECT_EQ (events, c.events) << c.what;
        EXPECT_EQ (lastLogLine(), c.lastLog) << c.what;
    }

    // A step that runs through has nothing to put back.
    events.clear();
    EXPECT_TRUE (workflowedge::runRestoring (
        "sound load result", [] {}, [&]
        { events.push_back ("restored"); },
        [&] (const std::string&)
        { events.push_back ("shown"); }));
    EXPECT_TRUE (events.empty());
}

TEST (WorkflowEdge, AnInjectedFaultFailsTheNamedEdgeAtItsPlaceOnlyWhileItLives)
{
    struct Case
    {
        workflowedge::FaultPlace place;
        /** Whether the step ran before the edge failed. */
        bool stepRan;
    };

    // beforeStep throws before the step, so the step never records itself; afterStep lets the step
    // run and then fails the edge.
    for (const auto& c : { Case { workflowedge::FaultPlace::beforeStep, false }, Case { workflowedge::FaultPlace::afterStep, true } })
    {
        std::vector<std::string> failed, ran;
        const auto runEdge = [&] (std::string_view edge)
        {
            return workflowedge::run (
                edge, [&]
                { ran.emplace_back (edge); },
                [&] (const std::string& message)
                { failed.push_back (std::string (edge) + ": " + message); });
        };

        {
            // The hook receives each edge's name and throws only for "menu command", so "key
            // press" passes through the same fault.
            const workflowedge::ScopedFault fault ([] (std::string_view edge)
                                                   {
                                                       if (edge == "menu command")
                                                           throw std::runtime_error ("injected"); },
                                                   c.place);
            EXPECT_FALSE (runEdge ("menu command"));
            EXPECT_TRUE (runEdge ("key press"));
        }

        // Once the fault is destroyed, the same edge runs and succeeds.
        EXPECT_TRUE (runEdge ("menu command"));
        EXPECT_EQ (failed, std::vector<std::string> { "menu command: injected" });
        EXPECT_EQ (ran, (c.stepRan ? std::vector<std::string> { "menu command", "key press", "menu command" } : std::vector<std::string> { "key press", "menu command" }));
    }

    // A fault in the restore of a step that failed half-way: both are logged, the failure shown.
    std::vector<std::string> shown;
    {
        const auto injected = [] (std::string_view)
        { throw std::runtime_error ("injected"); };
        // Two faults live together, each at its own place: afterStep fails a step that completed,
        // and inRestore makes the restore throw. The shown message is the injected one, and the
        // last log line is the restore's.
        const workflowedge::ScopedFault halfWay (injected, workflowedge::FaultPlace::afterStep);
        const workflowedge::ScopedFault inRestore (injected, workflowedge::FaultPlace::inRestore);
        EXPECT_FALSE (workflowedge::runRestoring (
            "kit save result", [] {}, [] {}, [&] (const std::string& message)
            { shown.push_back (message); }));
    }
    EXPECT_EQ (shown, std::vector<std::string> { "injected" });
    EXPECT_EQ (lastLogLine(), "[error]: kit save result: what the failed step left could not be put back: injected");
}
