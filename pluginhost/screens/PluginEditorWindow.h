#pragma once

#include "pluginhost/screens/EmbeddedPluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvor::pluginhost
{
    /** A hosted plug-in's editor in a separate resizable window titled with the plug-in's
        name. The window's close button only hides it; show() with the same instance brings
        the same window back, with another instance it builds a new one. The instance
        belongs to the hosted-plug-in session and must outlive the window. Message thread
        only. */
    class PluginEditorWindow
    {
    public:
        PluginEditorWindow() = default;
        ~PluginEditorWindow();

        /** Opens the instance's editor window, or shows the open one again, and brings it to
            the front with keyboard focus. */
        void show (juce::AudioPluginInstance* instance);

        /** Destroys the window (its editor first) and forgets the instance. */
        void close();

        /** Enables or disables the editor's input, now and in windows shown later. */
        void setEditorEnabled (bool shouldBeEnabled);

        class Window;
        Window* getWindow() const noexcept { return window.get(); }
        juce::AudioPluginInstance* getInstance() const noexcept { return instance; }

    private:
        void applyEditorEnabled();

        std::unique_ptr<Window> window;
        juce::AudioPluginInstance* instance = nullptr;
        bool editorEnabled = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindow)
    };

    /** The window itself: its content is an embedded editor view sized to the editor, at
        least 240 x 180 and at most what the screen leaves. */
    class PluginEditorWindow::Window : public juce::DocumentWindow
    {
    public:
        explicit Window (juce::AudioPluginInstance& instance);
        ~Window() override;

        /** Hides the window; the editor stays open for the next show(). */
        void closeButtonPressed() override;

        EmbeddedPluginEditor& getEditorView() noexcept { return editorView; }

    private:
        EmbeddedPluginEditor editorView;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };
} // namespace kalvor::pluginhost
