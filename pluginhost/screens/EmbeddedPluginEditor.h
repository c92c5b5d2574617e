#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvor::pluginhost
{
    /** A hosted plug-in's editor inside a scrolling area of a page, or the reason it cannot
        be shown. The editor is a native window that lightweight scrolling cannot clip, so it
        lives in a native child window of its own (NativeEditorHost) that is cut to the
        visible part of the scrolling area and moved over it. The view shows either a message
        or the editor; a resizable editor follows the view's size. The instance belongs to
        the hosted-plug-in session and must outlive the open editor. Message thread only. */
    class EmbeddedPluginEditor : public juce::Component
    {
    public:
        EmbeddedPluginEditor();
        ~EmbeddedPluginEditor() override;

        /** Shows the instance's editor; the same instance keeps its open editor, another one
            closes it first. Without an editor, with an editor open elsewhere or when the
            plug-in cannot open one, the view says so and the plug-in stays usable. */
        void openEditor (juce::AudioPluginInstance* instance);

        /** Removes and deletes the editor and forgets the instance. */
        void closeEditor();

        /** Enables or disables the editor's input, now and for editors opened later. */
        void setEditorEnabled (bool shouldBeEnabled);

        juce::AudioPluginInstance* getInstance() const noexcept { return instance; }
        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        juce::String getMessage() const { return messageLabel.getText(); }
        bool isShowingMessage() const noexcept { return messageLabel.isVisible(); }
        juce::Viewport& getViewport() noexcept { return viewport; }

        void resized() override;

        class NativeEditorHost;
        NativeEditorHost* getNativeHost() const noexcept { return nativeHost.get(); }

    private:
        void showMessage (const juce::String& text);
        void fitEditorToViewport();

        juce::Viewport viewport { "Embedded plug-in editor viewport" };
        juce::Component content;
        juce::Label messageLabel;
        juce::AudioPluginInstance* instance = nullptr;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<NativeEditorHost> nativeHost;
        bool editorEnabled = true;
        bool layingOut = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedPluginEditor)
    };
} // namespace kalvor::pluginhost
