#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What start-up and shut-down call of crash collection. Until crash collection lands,
    CrashHooks.cpp stands in: it recognises the crash helper's command line so that the
    helper role never opens a window, and does nothing else. */
namespace kalvor::studio::crash
{
    /** True when the command-line parameters (without the executable) start with
        "--studio-crash-helper": the process is the crash helper, its work is done and
        the application quits without a window. */
    bool runCrashHelperIfRequested (const juce::String& commandLineParameters);

    /** Sets crash collection up for this run. */
    void initialise (const juce::String& applicationVersion);

    /** Ends crash collection at a normal shut-down. */
    void finish();

    /** Offers reports of earlier runs once the main window is up. */
    class CrashReportNotifier
    {
    public:
        explicit CrashReportNotifier (juce::Component& mainWindow);
        ~CrashReportNotifier();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashReportNotifier)
    };
} // namespace kalvor::studio::crash
