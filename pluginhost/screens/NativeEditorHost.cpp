/*
 * Keeps a plug-in editor's native window placed over the part of a scrolling content component
 * that can be seen, and cut to that part. Moves, resizes, peer changes and visibility changes of
 * the content, plus resizes of the editor itself, all end in updateEditorBounds. That method first
 * re-attaches the host as a child of the content's current window peer if the peer changed. It
 * then sizes the host to the visible clip, moves the native window there and offsets the editor
 * inside it. A flag stops an update from starting another while it runs.
 */
#include "pluginhost/screens/NativeEditorHost.h"

#include "app/platform/PlatformWindows.h"

namespace kalvor::pluginhost
{
    EmbeddedPluginEditor::NativeEditorHost::NativeEditorHost (juce::Component& contentToWatch, juce::AudioProcessorEditor& editorToCarry)
        : juce::ComponentMovementWatcher (&contentToWatch),
          watchedContent (contentToWatch),
          editor (&editorToCarry)
    {
        setOpaque (true);
        setName ("Embedded plug-in native container");
        // The editor is made visible first but added as a hidden child, so nothing shows until the
        // host attaches to a peer.
        editor->setVisible (true);
        addChildComponent (editor);
        // Listening to the editor lets an editor that resizes itself reach
        // componentMovedOrResized.
        editor->addComponentListener (this);
    }

    EmbeddedPluginEditor::NativeEditorHost::~NativeEditorHost()
    {
        releaseEditor();
    }

    void EmbeddedPluginEditor::NativeEditorHost::releaseEditor()
    {
        // Once the editor has been forgotten, further calls do nothing.
        if (editor == nullptr)
            return;

        editor->removeComponentListener (this);
        // From here on every update returns at once, so the host no longer touches the editor.
        editor = nullptr;
    }

    float EmbeddedPluginEditor::NativeEditorHost::getDesktopScaleFactor() const
    {
        // Uses the scale of the window the content sits in, not the host's own.
        return watchedContent.getTopLevelComponent()->getDesktopScaleFactor();
    }

    void EmbeddedPluginEditor::NativeEditorHost::paint (juce::Graphics& g)
    {
        g.fillAll (watchedContent.findColour (juce::ResizableWindow::backgroundColourId));
    }

    void EmbeddedPluginEditor::NativeEditorHost::componentMovedOrResized (juce::Component& changed, bool wasMoved, bool wasResized)
    {
        if (&changed == editor)
        {
            // An editor that resized itself gives the scrolling area its new range.
            if (wasResized)
                watchedContent.setSize (editor->getWidth(), editor->getHeight());
        }
        else
        {
            // Changes to the content or its ancestors go to the watcher, which passes them on to
            // the two-flag overload and the peer and visibility calls.
            juce::ComponentMovementWatcher::componentMovedOrResized (changed, wasMoved, wasResized);
        }

        updateEditorBounds();
    }

    void EmbeddedPluginEditor::NativeEditorHost::componentMovedOrResized (bool, bool)
    {
        updateEditorBounds();
    }

    void EmbeddedPluginEditor::NativeEditorHost::componentPeerChanged()
    {
        updateEditorBounds();
    }

    void EmbeddedPluginEditor::NativeEditorHost::componentVisibilityChanged()
    {
        updateEditorBounds();
    }

    juce::Rectangle<int> EmbeddedPluginEditor::NativeEditorHost::findVisibleArea (juce::Component& peerComponent) const
    {
        // Starts from the content's bounds in the peer component's coordinates and narrows them by
        // each ancestor's bounds, which drops whatever is scrolled out of view. Example: content
        // at peer y -250 and 1000 pixels tall, inside a 400-pixel viewport at y 50, leaves the
        // band from y 50 to 450.
        auto area = peerComponent.getLocalArea (&watchedContent, watchedContent.getLocalBounds());

        for (auto* ancestor = watchedContent.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
            area = area.getIntersection (peerComponent.getLocalArea (ancestor, ancestor->getLocalBounds()));

        // An empty intersection becomes the zero rectangle, so callers get a plain empty clip.
        return area.isEmpty() ? juce::Rectangle<int>() : area;
    }

    void EmbeddedPluginEditor::NativeEditorHost::updateEditorBounds()
    {
        if (editor == nullptr || updating)
            return;

        // The flag stays set for the whole update, so the size and position changes made here do
        // not start a nested update.
        const juce::ScopedValueSetter<bool> guard (updating, true);

        auto* peer = watchedContent.getPeer();
        // 0 stands for "no peer" and matches attachedPeerId's first value. A host that was never
        // attached, watching content with no window, therefore does not count as a change.
        const auto peerId = peer != nullptr ? peer->getUniqueID() : 0u;

        if (peerId != attachedPeerId)
        {
            // Detaching means hiding the host, taking the editor out and dropping the old native
            // window before attaching anywhere new.
            setVisible (false);
            removeChildComponent (editor);

            if (isOnDesktop())
                removeFromDesktop();

            attachedPeerId = peerId;

            // The host becomes a native child of the new peer's window. With no peer it stays off
            // the desktop.
            if (peer != nullptr)
                addToDesktop (0, peer->getNativeHandle());

            editor->setVisible (true);
            addAndMakeVisible (editor);
        }

        // With no window or no parent there is nothing to clip against. The host hides and the
        // editor simply follows the content's position.
        if (peer == nullptr || watchedContent.getParentComponent() == nullptr)
        {
            setVisible (false);
            editor->setTopLeftPosition (watchedContent.getPosition());
            return;
        }

        auto& peerComponent = peer->getComponent();
        const auto clip = findVisibleArea (peerComponent);

        // The host takes only the clip's size here; its native position is set just below.
        setBounds (0, 0, clip.getWidth(), clip.getHeight());

        // The framework placed the native window at 0, 0 of its parent; it goes to the
        // visible part of the content, in the parent window's physical pixels.
        const auto scale = static_cast<double> (watchedContent.getTopLevelComponent()->getDesktopScaleFactor()) * peer->getPlatformScaleFactor();

        if (auto* ownPeer = getPeer())
            studio::platform::moveChildWindow (ownPeer->getNativeHandle(),
                                               juce::roundToInt (clip.getX() * scale),
                                               juce::roundToInt (clip.getY() * scale));

        // Scrolling moves the editor inside the cut window.
        const auto contentOrigin = peerComponent.getLocalPoint (&watchedContent, juce::Point<int>());
        // The editor's offset is the content's origin minus the clip's origin. Content at y -250
        // and a clip at y 50 put the editor at y -300, which shows its lower part.
        editor->setTopLeftPosition (contentOrigin - clip.getPosition());

        // The host stays hidden while the content is not showing or is clipped away entirely.
        setVisible (watchedContent.isShowing() && ! clip.isEmpty());
    }
} // namespace kalvor::pluginhost
