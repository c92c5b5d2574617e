#pragma once

// The studio's own file choosers and message boxes as a journey test answers them: waiting
// for them to open, picking a file or folder, pressing a button.

#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace maintest
{
    template <typename ComponentClass>
    ComponentClass* findChild (juce::Component& parent, const std::function<bool (ComponentClass&)>& matches = {})
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ComponentClass*> (child); found != nullptr && (! matches || matches (*found)))
                return found;

            if (auto* deeper = findChild<ComponentClass> (*child, matches))
                return deeper;
        }

        return nullptr;
    }

    /** The file chooser window of that title, once it is open. */
    inline juce::FileChooserDialogBox* waitForChooser (const juce::String& title)
    {
        return kalvor::testsupport::waitForDesktopWindow<juce::FileChooserDialogBox> (title);
    }

    inline juce::FileBrowserComponent& browserOf (juce::FileChooserDialogBox& chooser)
    {
        auto* browser = findChild<juce::FileBrowserComponent> (chooser);
        EXPECT_NE (browser, nullptr);
        return *browser;
    }

    /** The user picks this file (or folder) in the chooser and confirms with the button of
        that text ("Save" for a file to write, "Choose" for a folder). */
    inline void choose (juce::FileChooserDialogBox& chooser, const std::filesystem::path& file, const juce::String& confirm = "Save")
    {
        auto& browser = browserOf (chooser);
        browser.setRoot (kalvor::studio::fileOf (file.parent_path()));
        browser.setFileName (kalvor::studio::fileOf (file).getFileName());
        auto* button = findChild<juce::TextButton> (chooser, [&confirm] (juce::TextButton& b)
                                                    { return b.getButtonText() == confirm; });
        ASSERT_NE (button, nullptr);
        const juce::Component::SafePointer<juce::Component> window (&chooser);
        button->triggerClick();
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return window == nullptr; }));
    }

    /** The newest message box of that title, once one is open; null when none opens. */
    inline juce::AlertWindow* waitForBox (const juce::String& title)
    {
        juce::AlertWindow* found = nullptr;
        kalvor::testsupport::pumpMessagesUntil ([&]
                                                {
                                                    const auto windows = kalvor::testsupport::findAlertWindows (title);
                                                    found = windows.empty() ? nullptr : windows.back();
                                                    return found != nullptr; });
        return found;
    }

    inline void press (juce::AlertWindow& window, const juce::String& button)
    {
        auto* found = kalvor::testsupport::findAlertButton (window, button);
        ASSERT_NE (found, nullptr) << button;
        found->triggerClick();
    }
} // namespace maintest
