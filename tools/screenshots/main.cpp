// kalvor-screenshots <output folder>
//
// Builds the studio's main window as start-up does, opens its File menu and its audio
// settings dialog, and the shortcuts window, and saves each as a PNG drawn by the
// components themselves. Needs a display (run it under xvfb-run) and uses the settings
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
