// kalvor-screenshots <output folder>
//
// Builds the studio's main window as start-up does, opens its File menu and its audio
// settings dialog, the shortcuts window, and a small generated kit in the kit view, and
// saves each as a PNG drawn by the components themselves. Needs a display (run it under xvfb-run) and uses the settings
// in $HOME, so run it with a scratch home (tools/take-screenshots.sh does both).

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ShortcutsComponent.h"
#include "main/MainComponent.h"
#include "testsupport/TestTimeouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// After JUCE: Xlib defines macros that clash with other headers.
#include <X11/Xlib.h>

#include <iostream>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        // Without a window manager some window properties name atoms that do not exist;
        // the studio's own process lets such errors pass too.
        return 0;
    }

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until the function finds what it looks for, or the test
        run's deadline passes (the tool also runs as a test, on loaded machines). */
    template <typename Find>
    auto pumpUntilFound (Find&& find)
    {
        const auto deadline = kalvor::testsupport::deadlineAfter();
        auto found = find();

        while (found == nullptr && std::chrono::steady_clock::now() < deadline)
        {
            pump (10);
            found = find();
        }

        return found;
    }

    bool save (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        const auto saved = image.isValid() && out.openedOk() && png.writeImageToStream (image, out);
        std::cout << (saved ? "saved " : "FAILED ") << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
        return saved;
    }

    bool snapshot (juce::Component& component, const juce::File& file)
    {
        return save (component.createComponentSnapshot (component.getLocalBounds()), file);
    }

    /** The top-most window on the desktop that is not one of the given ones. */
    juce::Component* findNewWindow (const juce::Array<juce::Component*>& known)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); window != nullptr && ! known.contains (window))
                return window;
        return nullptr;
    }

    juce::Array<juce::Component*> desktopWindows()
    {
        juce::Array<juce::Component*> windows;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.add (desktop.getComponent (i));
        return windows;
    }

    /** A kit folder of six instruments with sound projects (names and tracks only, no
        audio) and a shared hi-hat mapping; the kit view gives the instruments their
        built-in pictures when it opens the kit. Returns the kit file. */
    juce::File writeExampleKit (const juce::File& folder)
    {
        const auto sounds = folder.getChildFile ("sounds");
        sounds.createDirectory();

        const char* names[] { "Kick", "Snare", "Rim", "Closed", "Open", "Floor Tom", "Ride", "Crash" };
        for (const auto* name : names)
            sounds.getChildFile (juce::String (name) + ".k-studio")
                .replaceWithText (juce::String (R"({ "name": ")") + name + R"(", "mixerInputs": ["Close", "Room"], "audioFiles": [] })");

        const auto kitFile = folder.getChildFile ("Studio Kit.k-studio-kit");
        kitFile.replaceWithText (R"({
    "name": "Studio Kit",
    "instruments": [
        { "name": "Kick", "articulations": [{ "soundPath": "sounds/Kick.k-studio", "mapping": "kick" }] },
        { "name": "Snare", "articulations": [{ "soundPath": "sounds/Snare.k-studio", "mapping": "snare" }, { "soundPath": "sounds/Rim.k-studio", "mapping": "rim" }] },
        { "name": "Hi-hat", "articulations": [{ "soundPath": "sounds/Closed.k-studio", "mapping": "hihat", "ctrlRange": [0, 60] }, { "soundPath": "sounds/Open.k-studio", "mapping": "hihat", "ctrlRange": [60, 100] }] },
        { "name": "Floor Tom", "articulations": [{ "soundPath": "sounds/Floor Tom.k-studio", "mapping": "tom3" }] },
        { "name": "Ride", "articulations": [{ "soundPath": "sounds/Ride.k-studio", "mapping": "ride" }] },
        { "name": "Crash", "articulations": [{ "soundPath": "sounds/Crash.k-studio", "mapping": "crash" }] }
    ]
})");
        return kitFile;
    }

    /** The main screen's kit view over a generated kit, with the hi-hat selected. */
    bool takeKitViewScreenshots (GuiAppApplication::MainWindow& window, MainComponent& mainScreen, const juce::File& folder)
    {
        const juce::TemporaryFile kitFolder; // removed with everything in it when it goes
        if (! kitFolder.getFile().createDirectory())
            return false;

        auto& kitView = mainScreen.getKitView();

        try
        {
            mainScreen.openKitInEditor (writeExampleKit (kitFolder.getFile()).getFullPathName().toStdString());
        }
        catch (const std::exception& failure)
        {
            std::cout << "kit: " << failure.what() << "\n";
            return false;
        }

        kitView.selectPad (*kitView.getPads()[2], false);
        pump (100);

        auto ok = snapshot (window, folder.getChildFile ("main-window-kit.png"));
        ok &= snapshot (kitView, folder.getChildFile ("kit-view.png"));

        kitView.closeKit();
        return ok; // the temporary kit folder goes with its handle
    }

    bool takeScreenshots (const juce::File& folder)
    {
        bool ok = true;

        // The settings as start-up loads them, with the device they name.
        try
        {
            Settings::getInstance().load();
        }
        catch (const std::exception& failure)
        {
            std::cout << "settings: " << failure.what() << "\n";
        }

        GuiAppApplication::MainWindow window ("Kalvor Studio (2.2.3)");
        auto& mainScreen = window.getMainComponent();
        pump (300);
        ok &= snapshot (window, folder.getChildFile ("main-window.png"));

        auto before = desktopWindows();
        mainScreen.getMenuForIndex (0, "File").showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (window.getScreenBounds().withSize (60, 24)));
        if (auto* menu = pumpUntilFound ([&]
                                         { return findNewWindow (before); }))
            ok &= snapshot (*menu, folder.getChildFile ("file-menu.png"));
        else
            ok = false;
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        mainScreen.menuItemSelected (MainComponent::audioSettingsCommand, 0);
        if (auto* dialog = pumpUntilFound ([&]
                                           { return mainScreen.getAudioSettingsWindow(); }))
            ok &= snapshot (*dialog->getContentComponent(), folder.getChildFile ("audio-settings.png"));
        else
            ok = false;

        ShortcutsComponent shortcuts;
        shortcuts.setSize (620, 460);
        ok &= snapshot (shortcuts, folder.getChildFile ("shortcuts.png"));

        ok &= takeKitViewScreenshots (window, mainScreen, folder);

        return ok;
    }
} // namespace

int main (int argc, char** argv)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "screenshots");
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 2;
    }

    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        XSetErrorHandler (ignoreXError);

        ok = takeScreenshots (folder);

        // The device closes while the framework is still up, as at shut-down.
        Settings::getInstance().audioDevice.reset();
    }

    return ok ? 0 : 1;
}
