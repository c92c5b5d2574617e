/*
 * Builds and runs the kit save form: a name field, a read-only parent folder field with Browse, a
 * status line, and Cancel and Save. Each change to the name, and the end of a browse, runs
 * updateStatus, which asks validateKitSaveTarget and enables Save only when it reports no problem
 * and no chooser is open. Return and Save go through confirm, Escape and Cancel through cancel,
 * and both hand off to the owner's callbacks. While the folder chooser is open, the busy flag
 * makes confirm, cancel, browse and keyPressed do nothing.
 */
#include "kit/KitSavePanel.h"

#include "app/FileChoosers.h"
#include "kit/KitSaveTarget.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"
#include "ui/style/StyleProperties.h"

namespace kalvor::studio
{
    namespace
    {
        void setUpCaption (juce::Label& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (getSmallUiFont());
            label.setColour (juce::Label::textColourId, StudioColours::textCaption);
            label.setBorderSize ({});
        }

        void setUpField (juce::TextEditor& editor, const juce::String& id, const juce::String& title)
        {
            editor.setComponentID (id);
            editor.setTitle (title);
            editor.setMultiLine (false);
            editor.setFont (juce::Font (16.0f));
            editor.setJustification (juce::Justification::centredLeft);
            editor.setIndents (8, 0);
        }

        void setUpButton (juce::TextButton& button, const juce::String& text, const juce::String& id, const juce::String& title, int focusOrder)
        {
            button.setButtonText (text);
            button.setComponentID (id);
            button.setTitle (title);
            button.setExplicitFocusOrder (focusOrder);
        }
    } // namespace

    KitSavePanel::KitSavePanel (const juce::String& kitName, const juce::File& folder)
        : parentFolder (folder)
    {
        setLookAndFeel (&lookAndFeel);
        setComponentID ("kit-save-panel");
        setName ("Save Kit");
        setTitle ("Save Kit");
        // The panel takes focus so that keyPressed receives Return and Escape when focus is on the
        // panel rather than a field.
        setWantsKeyboardFocus (true);

        setUpCaption (nameLabel, "KIT NAME");
        setUpCaption (folderLabel, "SAVE IN");

        setUpField (nameEditor, "kit-save-name", "Kit name");
        nameEditor.setExplicitFocusOrder (1);
        nameEditor.setText (kitName, false);
        // The whole name starts selected, so typing replaces it at once.
        nameEditor.selectAll();
        nameEditor.onTextChange = [this]
        { updateStatus(); };
        nameEditor.onReturnKey = [this]
        { confirm(); };
        nameEditor.onEscapeKey = [this]
        { cancel(); };

        setUpField (folderEditor, "kit-save-parent-folder", "Parent folder");
        // The folder can change only through Browse; this field just shows it and takes no
        // keyboard focus.
        folderEditor.setReadOnly (true);
        folderEditor.setCaretVisible (false);
        folderEditor.setWantsKeyboardFocus (false);
        folderEditor.onEscapeKey = [this]
        { cancel(); };
        showParentFolder();

        setUpButton (browseButton, "Browse...", "kit-save-browse", "Choose parent folder", 2);
        setUpButton (cancelButton, "Cancel", "kit-save-cancel", "Cancel saving kit", 3);
        setUpButton (saveButton, "Save", "kit-save-confirm", "Save kit", 4);
        // The look and feel reads this property to draw Save as the primary action.
        saveButton.getProperties().set (styleproperties::primaryAction, true);
        browseButton.onClick = [this]
        { browse(); };
        cancelButton.onClick = [this]
        { cancel(); };
        saveButton.onClick = [this]
        { confirm(); };

        statusLabel.setComponentID ("kit-save-status");
        statusLabel.setFont (juce::Font (13.0f));
        statusLabel.setBorderSize ({});
        statusLabel.setJustificationType (juce::Justification::topLeft);
        // A scale of 1 keeps long messages from being squeezed; they are cut short instead, and
        // updateStatus puts the full text in the tooltip.
        statusLabel.setMinimumHorizontalScale (1.0f);

        for (auto* child : std::initializer_list<juce::Component*> { &nameLabel, &nameEditor, &folderLabel, &folderEditor, &browseButton, &statusLabel, &cancelButton, &saveButton })
            addAndMakeVisible (child);

        setSize (600, 230);
        // Run once here so the status line and Save match the initial name before the first
        // keystroke.
        updateStatus();
    }

    KitSavePanel::~KitSavePanel()
    {
        // Closes an open chooser and disarms its callback before anything else goes.
        chooser.reset();
        // The look and feel is a member of the panel, so it is detached before the members are
        // destroyed.
        setLookAndFeel (nullptr);
    }

    void KitSavePanel::paint (juce::Graphics& g)
    {
        g.fillAll (StudioColours::windowBackground);
    }

    bool KitSavePanel::keyPressed (const juce::KeyPress& key)
    {
        // Keys with any modifier, and every key while the chooser is open, are left for others to
        // handle; only plain Escape and Return are handled here.
        if (busy || key.getModifiers().isAnyModifierKeyDown())
            return false;

        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            cancel();
            return true;
        }

        if (key.getKeyCode() == juce::KeyPress::returnKey)
        {
            confirm();
            return true;
        }

        return false;
    }

    void KitSavePanel::resized()
    {
        // Fields start at x 120 and leave 24 px on the right, so they get the width minus 144,
        // clamped at 0; at the default 600 wide that is 456.
        const int fieldWidth = juce::jmax (getWidth() - 144, 0);

        nameLabel.setBounds (24, 24, 84, 32);
        nameEditor.setBounds (120, 24, fieldWidth, 32);

        // Browse takes at most 84 px at the right end of the folder row, and the folder field gets
        // the rest minus an 8 px gap; at 600 wide that is 84 and 364.
        const int browseWidth = juce::jmin (fieldWidth, 84);
        folderLabel.setBounds (24, 72, 84, 32);
        browseButton.setBounds (120 + fieldWidth - browseWidth, 72, browseWidth, 32);
        folderEditor.setBounds (120, 72, juce::jmax (fieldWidth - browseWidth - 8, 0), 32);

        statusLabel.setBounds (120, 116, fieldWidth, 48);

        auto inner = getLocalBounds().reduced (24);
        // The button row is the bottom 32 px of the panel inset by 24, with Save at the far right,
        // an 8 px gap, then Cancel.
        auto row = inner.removeFromBottom (juce::jmin (inner.getHeight(), 32));
        saveButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 84)));
        row.removeFromRight (8);
        cancelButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 84)));
    }

    void KitSavePanel::updateStatus()
    {
        const auto name = nameEditor.getText();
        const auto problem = validateKitSaveTarget (name, parentFolder);

        // Save is also disabled while browsing, and confirm tests isEnabled, so Return cannot save
        // while the chooser is open.
        saveButton.setEnabled (problem.isEmpty() && ! busy);

        // For example, the name "Drums" shows "Creates Drums/Drums.k-studio-kit".
        const auto text = problem.isEmpty() ? "Creates " + name + "/" + name + ".k-studio-kit" : problem;
        statusLabel.setText (text, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, problem.isEmpty() ? StudioColours::textDim : StudioColours::error);
        statusLabel.setTooltip (text);
    }

    void KitSavePanel::confirm()
    {
        if (busy)
            return;

        // Checked again because the folder may have changed on disk since the last keystroke; the
        // enabled state this leaves on Save decides below.
        updateStatus();

        if (saveButton.isEnabled() && onSave)
        {
            // Copied first: the owner may destroy the panel from within the call.
            const auto callback = onSave;
            callback (nameEditor.getText(), parentFolder);
        }
    }

    void KitSavePanel::cancel()
    {
        if (busy)
            return;

        if (onCancel)
        {
            // Copied for the same reason as in confirm: the owner may destroy the panel inside the
            // call.
            const auto callback = onCancel;
            callback();
        }
    }

    void KitSavePanel::browse()
    {
        if (busy)
            return;

        // The form is locked before the chooser opens, and updateStatus disables Save to match.
        busy = true;
        browseButton.setEnabled (false);
        updateStatus();

        chooser = filechoosers::make ("Choose a folder for the kit", parentFolder, juce::String(), filechoosers::Window::systemDialog, this);
        // The answer may arrive after the panel is gone; the SafePointer then turns the callback
        // into nothing.
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis = juce::Component::SafePointer<KitSavePanel> (this)] (const juce::FileChooser& finished)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->browseFinished (finished.getResult());
                              });
    }

    void KitSavePanel::browseFinished (const juce::File& chosen)
    {
        // An empty or non-directory result leaves the previous folder as it was.
        if (chosen.isDirectory())
        {
            parentFolder = chosen;
            showParentFolder();
        }

        // The lock is released whether or not a folder was chosen, and the status is rechecked
        // against the folder now shown.
        busy = false;
        browseButton.setEnabled (true);
        updateStatus();
    }

    void KitSavePanel::showParentFolder()
    {
        folderEditor.setText (parentFolder.getFullPathName(), false);
        folderEditor.setTooltip (parentFolder.getFullPathName());
    }
} // namespace kalvor::studio
