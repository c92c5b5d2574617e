#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvor::studio::crash
{
    /** Offers the diagnostic reports of earlier runs once the main window is up: one second
        after construction it prepares them on a background thread, then shows a box with
        "Reveal report(s)" and "Later", or tells the user once per run that preparing
        failed. Offered archives are recorded as presented whatever the choice, so each is
        offered once. Nothing is sent anywhere. Its box waits while another box or dialog
        is open (a start-up question, a save the user is in the middle of), so that boxes
        come one after the other and none opens over a question still being answered.

        Create it on the message thread right after the main window; destroy it before the
        window (it waits for a check in progress).
    */
    class CrashReportNotifier
    {
    public:
        explicit CrashReportNotifier (juce::Component& mainWindow);
        ~CrashReportNotifier();

        /** True when no check is running or scheduled and no box is open: the notifier has
            nothing more to do unless a box it shows is answered. For tests and diagnostics. */
        bool isIdle() const;

        /** True while a box of reports is ready but waits for another box to be answered.
            For tests and diagnostics. */
        bool isWaitingForOtherBoxes() const;

        class Impl;

    private:
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashReportNotifier)
    };
} // namespace kalvor::studio::crash
