#include "app/GuiAppApplication.h"

#include "app/CleanMix.h"
#include "app/Logging.h"
#include "app/MainWindow.h"
#include "app/ScopedMessageBox.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"

#include <fmt/format.h>
#include <utility>
#include <vector>

namespace
{
    constexpr const char* studioVersion = "2.2.3";

    /** A start-up problem waiting to be shown: its box's title and the failure's text. */
    using StartupFailure = std::pair<juce::String, juce::String>;

    /** Start-up problems are shown without waiting: start-up goes on behind the boxes.
        They are shown once the main window stands, in front of it and in the studio's
        style; a box opened before the window would end up behind it. */
    void showStartupFailures (const std::vector<StartupFailure>& failures, juce::Component& mainWindow)
    {
        for (const auto& [title, message] : failures)
            kalvor::studio::showUnownedMessageBox (kalvor::studio::makeWarningBoxOptions (title, message)
                                                       .withAssociatedComponent (&mainWindow));
    }
} // namespace

GuiAppApplication::GuiAppApplication() = default;

GuiAppApplication::~GuiAppApplication()
{
    crashNotifier.reset();
    mainWindow.reset();
    vblankStandIn.reset();
}

const juce::String GuiAppApplication::getApplicationName()
{
    return juce::String (fmt::format ("Kalvor Studio ({})", getApplicationVersion().toStdString()));
}

const juce::String GuiAppApplication::getApplicationVersion()
{
    return studioVersion;
}

bool GuiAppApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void GuiAppApplication::initialise (const juce::String& commandLineParameters)
{
    namespace crash = kalvor::studio::crash;

    // The helper role is decided before anything else, so the helper never opens a
    // window, reads settings or sets up logging.
    crashHelperMode = crash::runCrashHelperIfRequested (commandLineParameters);
    if (crashHelperMode)
    {
        quit();
        return;
    }

    try
    {
        crash::initialise (getApplicationVersion());
    }
    catch (const std::exception& failure)
    {
        juce::Logger::writeToLog ("Could not initialise crash reporting: " + kalvor::studio::juceText (failure.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Could not initialise crash reporting.");
    }

    setLogLevel ("debug");

    auto& settings = Settings::getInstance();
    std::vector<StartupFailure> failures;

    try
    {
        settings.load();
    }
    catch (const std::exception& failure)
    {
        // Whatever failed, the user's first concern is the device they hear through.
        failures.emplace_back ("can't open audio device", kalvor::studio::juceText (failure.what()));
    }

    try
    {
        cleanmix::ensureFile (settings.getCleanMixPath());
    }
    catch (const std::exception& failure)
    {
        failures.emplace_back ("can't prepare kit export", kalvor::studio::juceText (failure.what()));
    }

    // Before the first window, so that every window of the run repaints.
    vblankStandIn = std::make_unique<kalvor::studio::VBlankStandIn>();

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    showStartupFailures (failures, *mainWindow);

    try
    {
        crashNotifier = std::make_unique<crash::CrashReportNotifier> (*mainWindow);
    }
    catch (const std::exception& failure)
    {
        juce::Logger::writeToLog ("Could not check pending crash reports: " + kalvor::studio::juceText (failure.what()));
    }
}

void GuiAppApplication::shutdown()
{
    if (crashHelperMode)
        return;

    crashNotifier.reset();

    // The main screen goes with the window and joins its background jobs there.
    mainWindow.reset();
    vblankStandIn.reset();

    // The device closes while the framework is still up; the settings object itself
    // lives until the process ends.
    Settings::getInstance().audioDevice.reset();

    try
    {
        kalvor::studio::crash::finish();
    }
    catch (const std::exception& failure)
    {
        juce::Logger::writeToLog ("Could not finish crash reporting: " + kalvor::studio::juceText (failure.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Could not finish crash reporting.");
    }
}

void GuiAppApplication::anotherInstanceStarted (const juce::String&)
{
}

void GuiAppApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestClose();
    else
        quit();
}

void GuiAppApplication::memoryWarningReceived()
{
}

bool GuiAppApplication::backButtonPressed()
{
    return false;
}
