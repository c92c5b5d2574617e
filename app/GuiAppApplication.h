#pragma once

#include "app/VBlankStandIn.h"
#include "app/crash/Crash.h"
#include "app/crash/CrashReportNotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The studio's application object. It decides first whether this process is the crash
    helper; otherwise it brings the foundation up in a fixed order (crash collection,
    logging, settings with the audio device, the clean mix file, the main window, the
    crash-report notifier) and takes it down in reverse at shut-down. No start-up step
    that can fail stops the studio: each is reported and start-up goes on. */
class GuiAppApplication : public juce::JUCEApplication
{
public:
    class MainWindow;

    GuiAppApplication();
    ~GuiAppApplication() override;

    /** "Kalvor Studio (2.2.3)": the window title carries the version. */
    const juce::String getApplicationName() override;
    /** "2.2.3". */
    const juce::String getApplicationVersion() override;
    /** Several studios may run at once. */
    bool moreThanOneInstanceAllowed() override;

    /** Start-up, from the command-line parameters. */
    void initialise (const juce::String& commandLineParameters) override;
    /** Shut-down, after the message loop has ended. */
    void shutdown() override;

    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** Asks the main screen before quitting; quits at once when there is no window. */
    void systemRequestedQuit() override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

    /** The main window; null before start-up, after shut-down and in the helper role. */
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** True when this process runs as the crash helper. */
    bool isCrashHelper() const noexcept { return crashHelperMode; }

private:
    std::unique_ptr<kalvor::studio::VBlankStandIn> vblankStandIn;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<kalvor::studio::crash::CrashReportNotifier> crashNotifier;
    bool crashHelperMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiAppApplication)
};
