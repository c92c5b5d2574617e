#pragma once

// Every file chooser of the studio is made here. A chooser asks for the system's own dialog
// or for the framework's browser window; the product gets what it asks for (the framework's
// browser where the system has no dialog). A test cannot answer the system's dialog, so test
// programs ask for the framework's browser everywhere, and drive it as on any system.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace filechoosers
{
    /** The window a chooser shows. */
    enum class Window
    {
        /** The operating system's own file dialog, where it has one. */
        systemDialog,
        /** The framework's own browser window, the same on every system. */
        frameworkBrowser
    };

    /** A chooser with the title, the file or folder it starts at, its file patterns
        (";"-separated, may be empty) and the parent it is attached to (may be null).
        Packages are never treated as folders. Message thread only. */
    std::unique_ptr<juce::FileChooser> make (const juce::String& title,
                                             const juce::File& initialFileOrDirectory,
                                             const juce::String& filePatterns,
                                             Window window,
                                             juce::Component* parent = nullptr);

    /** While it lives, every chooser made shows the framework's browser window, even one
        that asks for the system's dialog. For test programs, which answer the browser. */
    class ScopedFrameworkBrowsers
    {
    public:
        ScopedFrameworkBrowsers();
        ~ScopedFrameworkBrowsers();

        ScopedFrameworkBrowsers (const ScopedFrameworkBrowsers&) = delete;
        ScopedFrameworkBrowsers& operator= (const ScopedFrameworkBrowsers&) = delete;

    private:
        bool previous;
    };
} // namespace filechoosers
