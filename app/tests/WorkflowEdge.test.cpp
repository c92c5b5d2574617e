#include "app/WorkflowEdge.h"

#include "app/LogHistory.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace
{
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
        EXPECT_FALSE (workflowedge::run ("kit save", c.step, [&] (const std::string& message)
                                         { shown.push_back (message); }))
            << c.what;
        EXPECT_EQ (shown, std::vector<std::string> { c.shown }) << c.what;
        EXPECT_EQ (lastLogLine(), "[error]: kit save failed: " + c.shown) << c.what;
    }

    // A display that fails in turn is logged; nothing escapes.
    EXPECT_FALSE (workflowedge::run (
        "preview", []
        { throw std::runtime_error ("gone"); },
        [] (const std::string&)
        { throw std::runtime_error ("no box"); }));
    EXPECT_EQ (lastLogLine(), "[error]: preview: the failure could not be shown");

    bool ran = false;
    EXPECT_TRUE (workflowedge::run ("timer", [&]
                                    { ran = true; }));
    EXPECT_TRUE (ran);
}

TEST (WorkflowEdge, AnInjectedFaultFailsTheNamedEdgeOnlyWhileItLives)
{
    std::vector<std::string> failed;
    const auto runEdge = [&] (std::string_view edge)
    {
        return workflowedge::run (
            edge, [] {}, [&] (const std::string& message)
            { failed.push_back (std::string (edge) + ": " + message); });
    };

    {
        const workflowedge::ScopedFault fault ([] (std::string_view edge)
                                               {
                                                   if (edge == "menu command")
                                                       throw std::runtime_error ("injected"); });
        EXPECT_FALSE (runEdge ("menu command"));
        EXPECT_TRUE (runEdge ("key press"));
    }

    EXPECT_TRUE (runEdge ("menu command"));
    EXPECT_EQ (failed, std::vector<std::string> { "menu command: injected" });
}
