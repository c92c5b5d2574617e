#pragma once

// The edge of a workflow: where the framework hands control to the studio's code (a key
// press, a menu command, a button, a timer, a posted continuation, a chooser's or a
// message box's answer). An exception that escaped there would end the studio; every such
// place runs its step through workflowedge::run (or runRestoring, where a failure first
// puts state back), which stops the exception there, logs it and hands its sentence to
// the workflow's own way of showing a failure.

#include <functional>
#include <string>
#include <string_view>

namespace workflowedge
{
    /** A place's own way of showing a failure's sentence (a warning box, a status line). */
    using ShowFailure = std::function<void (const std::string& message)>;

    /** Runs the step. When it throws, the exception's text (UTF-8; a fixed sentence for running
        out of memory and for an exception that is no std::exception) is logged with the edge's name and handed to
        onFailure (may be empty: then it is only logged); what onFailure throws in turn is
        logged too. True when the step ran through. */
    bool run (std::string_view edge, const std::function<void()>& step, const ShowFailure& onFailure = {});

    /** As run, for a place whose failed step can leave state half done (a job's flags, a
        load's display, a draft kept for discarding). When the step throws, `restore` (may
        be empty) puts that state back first, on its own: what it throws is logged and the
        failure is shown all the same. Then `show` (may be empty) is handed the sentence. */
    bool runRestoring (std::string_view edge,
                       const std::function<void()>& step,
                       const std::function<void()>& restore,
                       const ShowFailure& show);

    /** A continuation's action on its target as a plain step: empty when the action is. The
        action and the target must outlive the step. */
    template <typename Target>
    std::function<void()> boundTo (const std::function<void (Target&)>& action, Target& target)
    {
        if (! action)
            return {};

        return [&action, &target]
        { action (target); };
    }

    /** Where an injected fault strikes. */
    enum class FaultPlace
    {
        /** Before the step: it fails before it has done anything. */
        beforeStep,
        /** After the step ran through: it fails half-way, with its effects made. */
        afterStep,
        /** Inside the restore of a failed step (runRestoring), before it runs. */
        inRestore
    };

    /** While it lives, every edge's step has the fault at its place, which is handed the
        edge's name and may throw as the step itself would. For tests: they inject a
        failure at an edge and check that the studio shows it, puts back what the step
        left, and goes on. Faults of several places may be injected at once. */
    class ScopedFault
    {
    public:
        explicit ScopedFault (std::function<void (std::string_view edge)> fault, FaultPlace place = FaultPlace::beforeStep);
        ~ScopedFault();

        ScopedFault (const ScopedFault&) = delete;
        ScopedFault& operator= (const ScopedFault&) = delete;

    private:
        FaultPlace place;
    };
} // namespace workflowedge
