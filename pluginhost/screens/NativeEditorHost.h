#pragma once

#include "pluginhost/screens/EmbeddedPluginEditor.h"

namespace kalvor::pluginhost
{
    /** The native child window that carries an embedded plug-in editor. It watches the
        scrolling area's content (which has the editor's size) and keeps itself cut to the
        part of that content the scrolling area and its ancestors leave visible, placed over
        it in the top-level window, with the editor moved inside it as the content scrolls.
        It re-attaches itself whenever the content moves to another top-level window. It
        carries the editor but does not own it. */
    class EmbeddedPluginEditor::NativeEditorHost : public juce::Component,
                                                   public juce::ComponentMovementWatcher
    {
    public:
        NativeEditorHost (juce::Component& contentToWatch, juce::AudioProcessorEditor& editorToCarry);
        ~NativeEditorHost() override;

        /** Re-attaches to the content's top-level window when it changed, then cuts and
            places the native window and the editor inside it. */
        void updateEditorBounds();

        /** Stops listening to the editor and forgets it, before the editor is deleted. */
        void releaseEditor();

        /** The unique id of the window peer the host is a child window of (0 for none). */
        juce::uint32 getAttachedPeerId() const noexcept { return attachedPeerId; }

        float getDesktopScaleFactor() const override;
        void paint (juce::Graphics& g) override;

        void componentMovedOrResized (juce::Component& changed, bool wasMoved, bool wasResized) override;
        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

    private:
        juce::Rectangle<int> findVisibleArea (juce::Component& peerComponent) const;

        juce::Component& watchedContent;
        juce::AudioProcessorEditor* editor;
        juce::uint32 attachedPeerId = 0;
        bool updating = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeEditorHost)
    };
} // namespace kalvor::pluginhost
