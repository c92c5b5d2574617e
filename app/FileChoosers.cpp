/*
 * Builds every chooser from one switch. While a ScopedFrameworkBrowsers lives, a request for the
 * system dialog gets the framework's browser. Each scope saves the switch's earlier value and
 * restores it on destruction, so nested scopes unwind correctly.
 */
#include "app/FileChoosers.h"

namespace filechoosers
{
    namespace
    {
        // Choosers are made on the message thread only, and so is this switch turned.
        bool frameworkBrowsersOnly = false;
    } // namespace

    std::unique_ptr<juce::FileChooser> make (const juce::String& title,
                                             const juce::File& initialFileOrDirectory,
                                             const juce::String& filePatterns,
                                             Window window,
                                             juce::Component* parent)
    {
        // A frameworkBrowser request stays a browser whatever the switch says; the switch can only
        // take the system dialog away.
        const auto systemDialog = window == Window::systemDialog && ! frameworkBrowsersOnly;
        return std::make_unique<juce::FileChooser> (title, initialFileOrDirectory, filePatterns, systemDialog, false, parent);
    }

    ScopedFrameworkBrowsers::ScopedFrameworkBrowsers() : previous (frameworkBrowsersOnly)
    {
        frameworkBrowsersOnly = true;
    }

    ScopedFrameworkBrowsers::~ScopedFrameworkBrowsers()
    {
        // Restoring the saved value rather than false keeps an outer scope in force after an inner
        // one ends.
        frameworkBrowsersOnly = previous;
    }
} // namespace filechoosers
