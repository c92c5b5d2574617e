/*
 * Shows a hosted plug-in's editor in a scrolling viewport, or a centred message when there is none
 * to show. openEditor takes ownership of the editor the instance creates, sizes a plain content
 * component to it and hands both to a NativeEditorHost. closeEditor undoes these steps and brings
 * the message back. resized lays out both children and fits a resizable editor to the viewport;
 * the layingOut flag stops layout from re-entering itself.
 */
#include "pluginhost/screens/EmbeddedPluginEditor.h"

#include "pluginhost/screens/HostedEditorSizing.h"
#include "pluginhost/screens/NativeEditorHost.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        const juce::String selectPluginText ("Select a plug-in to open its editor.");
    } // namespace

    EmbeddedPluginEditor::EmbeddedPluginEditor()
    {
        viewport.setScrollBarsShown (true, true, false, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never); // drags belong to the editor
        // Hidden until an editor opens; the message label shows first.
        addChildComponent (viewport);

        messageLabel.setJustificationType (juce::Justification::centred);
        messageLabel.setInterceptsMouseClicks (false, false);
        messageLabel.setText (selectPluginText, juce::dontSendNotification);
        addAndMakeVisible (messageLabel);
    }

    EmbeddedPluginEditor::~EmbeddedPluginEditor()
    {
        closeEditor();
    }

    void EmbeddedPluginEditor::openEditor (juce::AudioPluginInstance* newInstance)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (newInstance == instance && editor != nullptr)
            return;

        // Reopening the same instance with its editor open returned above. Otherwise any current
        // editor is closed first, which also clears instance and resets the message.
        closeEditor();
        instance = newInstance;

        // A null instance leaves the view on the select-a-plug-in message that closeEditor set.
        if (instance == nullptr)
            return;

        if (! instance->hasEditor())
        {
            showMessage ("This plug-in does not provide an editor.\nYou can still sample it using the note and capture controls.");
            return;
        }

        // The instance already has an editor this view does not own, so none is created here.
        if (instance->getActiveEditor() != nullptr)
        {
            showMessage ("This plug-in's editor is already open elsewhere.");
            return;
        }

        // The view owns the created editor, and closeEditor deletes it.
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
        {
            showMessage ("The plug-in could not open its editor.");
            return;
        }

        editor->setEnabled (editorEnabled);
        // Content starts at the editor's own size. The viewport does not delete it, since it is a
        // member.
        content.setSize (editor->getWidth(), editor->getHeight());
        viewport.setViewedComponent (&content, false);

        nativeHost = std::make_unique<NativeEditorHost> (content, *editor);
        nativeHost->updateEditorBounds();

        viewport.setViewPosition (0, 0);
        messageLabel.setVisible (false);
        viewport.setVisible (true);

        // When openEditor runs inside resized, the running layout fits the editor instead.
        if (! layingOut)
            resized();
    }

    void EmbeddedPluginEditor::closeEditor()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (nativeHost != nullptr)
            nativeHost->releaseEditor();

        // Order matters: the native host lets go of the editor, then the instance is told the
        // editor is going, then it is deleted. After this the instance no longer reports it as its
        // active editor, so a later openEditor can create one.
        if (editor != nullptr)
        {
            if (instance != nullptr)
                instance->editorBeingDeleted (editor.get());

            editor.reset();
        }

        // The host is destroyed only after the editor is deleted.
        nativeHost.reset();
        viewport.setViewedComponent (nullptr, false);
        instance = nullptr;
        showMessage (selectPluginText);
    }

    void EmbeddedPluginEditor::setEditorEnabled (bool shouldBeEnabled)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        editorEnabled = shouldBeEnabled;

        // The flag is kept so that openEditor applies it to editors opened later.
        if (editor != nullptr)
            editor->setEnabled (editorEnabled);
    }

    void EmbeddedPluginEditor::showMessage (const juce::String& text)
    {
        viewport.setVisible (false);
        messageLabel.setText (text, juce::dontSendNotification);
        messageLabel.setVisible (true);
    }

    void EmbeddedPluginEditor::resized()
    {
        if (layingOut)
            return;

        // Resets layingOut to false when this function returns.
        const juce::ScopedValueSetter<bool> guard (layingOut, true);

        viewport.setBounds (getLocalBounds());
        messageLabel.setBounds (getLocalBounds().reduced (12)); // sizes stop at 0
        fitEditorToViewport();
    }

    void EmbeddedPluginEditor::fitEditorToViewport()
    {
        if (editor == nullptr)
            return;

        editorsizing::detectResizableView (*editor);

        // A fixed-size editor keeps its size and scrolls. Nothing is fitted while the viewport has
        // no area.
        if (! editor->isResizable() || viewport.getWidth() <= 0 || viewport.getHeight() <= 0)
            return;

        // Scroll bars the fitted editor needs take space from it; the fit is repeated with
        // the bars the last pass asked for, until the answer stops changing.
        const auto thickness = viewport.getScrollBarThickness();
        auto horizontalBar = false;
        auto verticalBar = false;
        juce::Rectangle<int> target;

        // The bar flags only ever switch on, so three passes cover one change per bar plus a
        // confirming pass. A 400 x 300 viewport whose fitted editor is 500 wide gains a horizontal
        // bar, and the next pass fits to 400 x (300 - thickness).
        for (int pass = 0; pass < 3; ++pass)
        {
            const juce::Rectangle<int> available (std::max (1, viewport.getWidth() - (verticalBar ? thickness : 0)),
                                                  std::max (1, viewport.getHeight() - (horizontalBar ? thickness : 0)));
            target = editorsizing::constrainEditorSize (*editor, available);

            const auto needsHorizontal = horizontalBar || target.getWidth() > available.getWidth();
            const auto needsVertical = verticalBar || target.getHeight() > available.getHeight();

            if (needsHorizontal == horizontalBar && needsVertical == verticalBar)
                break;

            horizontalBar = needsHorizontal;
            verticalBar = needsVertical;
        }

        // Keeps the editor at least 1 x 1 px.
        editor->setSize (std::max (1, target.getWidth()), std::max (1, target.getHeight()));
    }
} // namespace kalvor::pluginhost
