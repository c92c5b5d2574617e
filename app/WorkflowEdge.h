#pragma once

// The edge of a workflow: where the framework hands control to the studio's code (a key
// press, a menu command, a button, a timer, a posted continuation, a chooser's or a
// message box's answer). An exception that escaped there would end the studio; every such
// place runs its step through workflowedge::run, which stops the exception there, logs it
// and hands its sentence to the workflow's own way of showing a failure.

#include <functional>
#include <string>
#include <string_view>

namespace workflowedge
{
    /** Runs the step. When it throws, the exception's text (UTF-8; a fixed sentence for
        running out of memory and for an exception that is no std::exception) is logged
        with the edge's name and handed to onFailure (may be empty: then it is only
        logged); what onFailure throws in turn is logged too. True when the step ran
        through. */
    bool run (std::string_view edge, const std::function<void()>& step, const std::function<void (const std::string& message)>& onFailure = {});

    /** While it lives, every edge's step is preceded by the fault, which is handed the
        edge's name and may throw as the step itself would. For tests: they inject a
        failure at an edge and check that the studio shows it and goes on. */
    class ScopedFault
    {
    public:
        explicit ScopedFault (std::function<void (std::string_view edge)> fault);
        ~ScopedFault();

        ScopedFault (const ScopedFault&) = delete;
        ScopedFault& operator= (const ScopedFault&) = delete;
    };
} // namespace workflowedge
