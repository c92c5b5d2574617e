#pragma once

#include <juce_core/juce_core.h>

/** Crash collection: every run of the studio owns a locked session folder; a helper
    process started from the same executable writes a core dump there when the studio
    crashes; a later run turns the folders of runs that did not end normally into
    diagnostic report archives and offers them to the user. Nothing is ever sent anywhere.

    None of these calls throws into its caller or stops the application (except where
    noted); problems are kept as text and logged with the prefix "Crash reporting: ".
*/
namespace kalvor::studio::crash
{
    //==============================================================================
    // Start-up and shut-down

    /** Call first at start-up with the command-line parameters (without the executable).
        Returns true when this process was started as the crash helper: its whole work has
        then been done (or refused) and the application should quit without a window. */
    bool runCrashHelperIfRequested (const juce::String& commandLineParameters);

    /** Sets crash collection up for this run: session folder, its lock and "session.json",
        then the crash helper and the crash signal handlers. Never throws; problems end up
        in initialisationProblem(). Call on the message thread. */
    void initialise (const juce::String& applicationVersion);

    /** Ends crash collection at a normal shut-down: stops the helper, then, unless a crash
        was recorded, marks the run as closed normally and removes its session folder.
        Call on the message thread, after everything else has been shut down. */
    void finish();

    //==============================================================================
    // Reports of earlier runs

    /** What a check of earlier runs found. */
    struct PendingReports
    {
        /** Report archives not yet offered to the user. */
        juce::Array<juce::File> reports;

        /** An earlier run was found too recently to be reported; check again later. */
        bool checkAgainLater = false;

        /** The last problem met, empty when none. */
        juce::String errorText;
    };

    /** Builds the report archives of earlier runs that did not end normally and lists
        those not yet offered. Runs on a background thread; may take a while. */
    PendingReports preparePendingReports();

    /** Records that these archives have been offered to the user, so that they are not
        offered again. */
    void markReportsPresented (const juce::Array<juce::File>& archives);

    /** Creates the "Reports" folder if needed and opens it in the desktop's file manager;
        failures are shown to the user in a message box. Message thread. */
    void showCrashReportsFolder();

    /** The crash-reports root, "kalvor/kalvorstudio/crash-reports" in the user's
        application-data folder. */
    juce::File getCrashReportsFolder();

    /** "Reports" below the root in use (or below getCrashReportsFolder() when crash
        collection is not initialised). */
    juce::File getReportsFolder();

    /** Writes "Crash reporting: " + text to the JUCE logger. */
    void logMessage (const juce::String& text);

    /** True between initialise() and finish(). */
    bool isInitialised();

    /** A problem met while crash collection was set up for this run (for example the text
        of "windows-dump-error.txt" when the helper could not start); empty when none. */
    juce::String initialisationProblem();

    //==============================================================================
    // The crash helper (studio side)

    /** Starts the crash helper for this session folder and installs the crash signal
        handlers. Failures are only recorded in "windows-dump-error.txt" in the folder.
        Does nothing when a helper is already running. Message thread. */
    void startCrashHelper (const juce::File& sessionFolder);

    /** Removes the signal handlers and ends the helper. Does nothing when none was started. */
    void stopCrashHelper();

    /** Whether a crash signal handler has recorded a crash in this run. */
    bool hasRecordedCrash();
} // namespace kalvor::studio::crash
