#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace kalvor::studio
{
    /** The small form in which the user names a kit and chooses the folder it is created
        in, when a kit is saved for the first time or under a new name. A kit named N in
        the folder P becomes the folder P/N with the kit file N.k-studio-kit.

        The name and folder are checked on every keystroke (validateKitSaveTarget); the
        status line shows the problem or what will be created, and Save stays disabled
        while there is a problem. The owner shows the panel in a dialog window and sets
        onSave and onCancel. Message thread only. */
    class KitSavePanel : public juce::Component
    {
    public:
        /** Called by Save with the kit name and the chosen folder. The owner may destroy
            the panel from within it. */
        std::function<void (juce::String name, juce::File parentFolder)> onSave;

        /** Called by Cancel and Escape. */
        std::function<void()> onCancel;

        KitSavePanel (const juce::String& kitName, const juce::File& parentFolder);
        ~KitSavePanel() override;

        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

        /** Checks the name and folder again, and sets the status line and Save to match. */
        void updateStatus();

        /** Re-checks, then hands the name and folder to onSave when they can be used. */
        void confirm();

        /** Calls onCancel. */
        void cancel();

        /** Opens the folder chooser; Save, Cancel and the keys wait until it answers. */
        void browse();

    private:
        void browseFinished (const juce::File& chosen);
        void showParentFolder();

        // The main window's style; it draws the "studio.primaryAction" button as the
        // form's primary action.
        juce::LookAndFeel_V4 lookAndFeel; // MyLookAndFeel goes here once the style has landed
        juce::File parentFolder;
        juce::Label nameLabel, folderLabel, statusLabel;
        juce::TextEditor nameEditor, folderEditor;
        juce::TextButton browseButton, cancelButton, saveButton;
        std::unique_ptr<juce::FileChooser> chooser;
        bool busy = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitSavePanel)
    };
} // namespace kalvor::studio
