/*
 * Tests editor hosting for plug-in instances. EmbeddedPluginEditor either shows an explaining
 * message or places the plug-in's editor in its own viewport, on a native host window. That host
 * is a child of the top-level window's peer, cut to the part that is visible and kept in step with
 * scrolling and with moves into another window. Resizable editors are fitted to the view at their
 * aspect ratio, and fixed ones change the scroll range. PluginEditorWindow shows an editor in a
 * desktop window of its own, enforces a smallest size, only hides on close, and replaces its
 * editor when given another instance. Helpers read native window geometry through testsupport.
 */
#include "pluginhost/screens/EmbeddedPluginEditor.h"
#include "pluginhost/screens/NativeEditorHost.h"
#include "pluginhost/screens/PluginEditorWindow.h"

#include "pluginhost/screens/tests/StudioLookForTests.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/NativeWindows.h"
#include "testsupport/Snapshots.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kalvor::pluginhost::EmbeddedPluginEditor;
using kalvor::pluginhost::PluginEditorWindow;
namespace testsupport = kalvor::testsupport;
namespace testinstrument = kalvor::testinstrument;

namespace
{
    // The message the view shows whenever it has no instance.
    const juce::String selectText = "Select a plug-in to open its editor.";

    /** A top-level window of the studio, on the test display. */
    struct TopLevel : public juce::Component
    {
        // Put on the desktop at once, so that it has a peer; windowOf dereferences the peer
        // without checking it.
        explicit TopLevel (juce::Rectangle<int> bounds)
        {
            setOpaque (true);
            setBounds (bounds);
            addToDesktop (0);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
    };

    /** An embedded editor view in a window of its own. */
    struct ViewInWindow
    {
        // The view goes into the window right away, so it is on a peer before any editor is
        // opened.
        ViewInWindow (juce::Rectangle<int> windowBounds, juce::Rectangle<int> viewBounds)
            : window (windowBounds)
        {
            view.setBounds (viewBounds);
            window.addAndMakeVisible (view);
        }

        TopLevel window;
        // Declared after the window, so it is destroyed first, while its window still exists.
        EmbeddedPluginEditor view;
    };

    std::unique_ptr<juce::AudioPluginInstance> instrument (bool resizableEditor = false)
    {
        auto plugin = testsupport::createTestPlugin();
        // Set before any editor is made, so the editor opens with the chosen resizability.
        testsupport::setTestInstrumentParameter (*plugin, testinstrument::editorResizableParameter, resizableEditor ? 1 : 0);
        return plugin;
    }

    void* windowOf (juce::Component& component)
    {
        // getPeer is null for a component that is not on the desktop, so this is only called on
        // shown windows and on native hosts that exist.
        return component.getPeer()->getNativeHandle();
    }

    /** Where the host's native window sits inside the top-level window, and its size. */
    juce::Rectangle<int> nativeHostArea (EmbeddedPluginEditor& view)
    {
        const auto geometry = testsupport::nativeWindowGeometry (windowOf (*view.getNativeHost()));
        // An empty rectangle when the native window gives no geometry, which compares unequal to
        // any expected area.
        return geometry ? juce::Rectangle<int> (geometry->x, geometry->y, geometry->width, geometry->height) : juce::Rectangle<int>();
    }

    bool nativeHostMapped (EmbeddedPluginEditor& view)
    {
        const auto geometry = testsupport::nativeWindowGeometry (windowOf (*view.getNativeHost()));
        // Mapped means the native window is shown on the display, not just present in the window
        // tree.
        return geometry && geometry->mapped;
    }
} // namespace

TEST (EmbeddedPluginEditor, SaysWhyItShowsNoEditor)
{
    auto plain = testsupport::createTestPlugin (testsupport::plainTestInstrumentBundle());
    auto withEditor = instrument();
    // Holds an editor made outside the view, so the instance already has an active editor when the
    // view asks for one.
    std::unique_ptr<juce::AudioProcessorEditor> elsewhere;

    struct Case
    {
        const char* name;
        std::function<void (EmbeddedPluginEditor&)> act;
        juce::String message;
        juce::AudioPluginInstance* instance;
    };

    const std::vector<Case> cases {
        { "nothing opened yet", [] (auto&) {}, selectText, nullptr },
        { "the plain build", [&] (auto& view)
          { view.openEditor (plain.get()); },
          "This plug-in does not provide an editor.\nYou can still sample it using the note and capture controls.",
          plain.get() },
        { "an editor open elsewhere", [&] (auto& view)
          {
              // Becomes the instance's active editor, which the view must then refuse to replace.
              elsewhere.reset (withEditor->createEditorIfNeeded());
              view.openEditor (withEditor.get());
          },
          "This plug-in's editor is already open elsewhere.",
          withEditor.get() },
        { "closed after an editor was shown", [&] (auto& view)
          {
              view.openEditor (withEditor.get());
              view.closeEditor();
          },
          selectText,
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewInWindow shown ({ 100, 100, 400, 300 }, { 0, 0, 400, 300 });
        auto& view = shown.view;

        c.act (view);

        EXPECT_EQ (view.getMessage(), c.message);
        EXPECT_TRUE (view.isShowingMessage());
        EXPECT_FALSE (view.getViewport().isVisible());
        EXPECT_EQ (view.getEditor(), nullptr);
        EXPECT_EQ (view.getNativeHost(), nullptr);
        // The instance is kept while a message explains why there is no editor, but is dropped
        // after closeEditor.
        EXPECT_EQ (view.getInstance(), c.instance);

        if (elsewhere != nullptr)
        {
            // Tells the instance its editor is going before freeing it, which clears its active
            // editor for the next case and the final check.
            withEditor->editorBeingDeleted (elsewhere.get());
            elsewhere.reset();
        }
    }

    EXPECT_EQ (withEditor->getActiveEditor(), nullptr);
}

TEST (EmbeddedPluginEditor, SameInstanceKeepsItsEditorAnotherReplacesIt)
{
    auto first = instrument();
    auto second = instrument();
    ViewInWindow shown ({ 100, 100, 400, 300 }, { 0, 0, 400, 300 });
    auto& view = shown.view;

    view.openEditor (first.get());
    auto* editor = view.getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (view.isShowingMessage());
    EXPECT_TRUE (view.getViewport().isVisible());
    EXPECT_EQ (first->getActiveEditor(), editor);

    // Opening the same instance again keeps the editor that is already shown.
    view.openEditor (first.get());
    EXPECT_EQ (view.getEditor(), editor);

    view.setEditorEnabled (false);
    EXPECT_FALSE (editor->isEnabled());

    // Another instance makes the view delete the first editor, which clears the first instance's
    // active editor.
    view.openEditor (second.get());
    EXPECT_EQ (first->getActiveEditor(), nullptr);
    ASSERT_NE (view.getEditor(), nullptr);
    EXPECT_EQ (second->getActiveEditor(), view.getEditor());
    EXPECT_FALSE (view.getEditor()->isEnabled()) << "the enablement carries over";

    view.closeEditor();
    EXPECT_EQ (second->getActiveEditor(), nullptr);
}

TEST (EmbeddedPluginEditor, NativeHostIsCutToTheVisiblePartAndFollowsScrolling)
{
    auto plugin = instrument();
    const auto editorSize = testinstrument::editorSizes.front();

    // The page scrolls inside its window; the embedded view is one of its parts.
    TopLevel window ({ 100, 100, 500, 400 });
    juce::Viewport pageViewport;
    juce::Component page;
    EmbeddedPluginEditor view;
    pageViewport.setBounds (window.getLocalBounds());
    // The page is narrower than the window by one scroll bar, so only a vertical bar appears; its
    // 1200 height lets it scroll.
    page.setSize (500 - pageViewport.getScrollBarThickness(), 1200);
    // The view, 150 by 120, is smaller than the editor, so its own viewport shows scroll bars.
    view.setBounds (50, 40, 150, 120);
    page.addAndMakeVisible (view);
    // The page viewport does not take ownership of the page, which lives on this stack.
    pageViewport.setViewedComponent (&page, false);
    window.addAndMakeVisible (pageViewport);

    view.openEditor (plugin.get());
    auto* host = view.getNativeHost();
    ASSERT_NE (host, nullptr);
    ASSERT_EQ (view.getEditor()->getWidth(), editorSize.width);

    // A child window of the top-level window, attached to its peer.
    EXPECT_EQ (host->getAttachedPeerId(), window.getPeer()->getUniqueID());
    EXPECT_EQ (testsupport::nativeParentWindow (windowOf (*host)), windowOf (window));

    const auto bar = view.getViewport().getScrollBarThickness();
    // With this bar showing, the host area below loses one bar thickness in each direction.
    ASSERT_TRUE (view.getViewport().getVerticalScrollBar().isVisible());

    struct Case
    {
        const char* name;
        juce::Point<int> pageScroll;
        juce::Point<int> editorScroll;
        juce::Rectangle<int> hostArea; // in the window, empty when hidden
        juce::Point<int> editorInHost;
    };

    // At page scroll 100 the view's top moves from 40 to -60 in the window. Its visible part then
    // runs from 0 to 60, less the bar, and the editor shifts by -60 in the host so the same pixels
    // stay in place. At 600 the view lies wholly above the 400-high window.
    const std::vector<Case> cases {
        { "at rest: the view less its scroll bars", {}, {}, { 50, 40, 150 - bar, 120 - bar }, {} },
        { "the editor scrolled", {}, { 30, 20 }, { 50, 40, 150 - bar, 120 - bar }, { -30, -20 } },
        { "the page scrolled half over the view", { 0, 100 }, {}, { 50, 0, 150 - bar, 60 - bar }, { 0, -60 } },
        { "the page scrolled past the view", { 0, 600 }, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both scroll positions are set for every case, so no case inherits an offset from the one
        // before it.
        pageViewport.setViewPosition (c.pageScroll);
        view.getViewport().setViewPosition (c.editorScroll);

        // A view that is scrolled out of sight must be hidden both as a component and as a native
        // window.
        if (c.hostArea.isEmpty())
        {
            EXPECT_FALSE (host->isVisible());
            EXPECT_FALSE (nativeHostMapped (view));
            continue;
        }

        EXPECT_TRUE (host->isVisible());
        EXPECT_TRUE (nativeHostMapped (view));
        EXPECT_EQ (nativeHostArea (view), c.hostArea);
        EXPECT_EQ (view.getEditor()->getPosition(), c.editorInHost);
        EXPECT_EQ (view.getEditor()->getParentComponent(), host);
    }
}

TEST (EmbeddedPluginEditor, NativeHostFollowsTheViewIntoAnotherWindow)
{
    auto plugin = instrument();
    TopLevel first ({ 100, 100, 400, 300 });
    TopLevel second ({ 600, 100, 400, 300 });
    EmbeddedPluginEditor view;
    view.setBounds (20, 30, 300, 200);
    first.addAndMakeVisible (view);
    view.openEditor (plugin.get());
    ASSERT_EQ (testsupport::nativeParentWindow (windowOf (*view.getNativeHost())), windowOf (first));

    // Adding the view to the second window takes it out of the first.
    second.addAndMakeVisible (view);
    view.setTopLeftPosition (40, 10);

    auto* host = view.getNativeHost();
    EXPECT_EQ (host->getAttachedPeerId(), second.getPeer()->getUniqueID());
    EXPECT_EQ (testsupport::nativeParentWindow (windowOf (*host)), windowOf (second));
    // The host area is in the new window's coordinates: the view's top left, since the editor is
    // not scrolled.
    EXPECT_EQ (nativeHostArea (view).getPosition(), juce::Point<int> (40, 10));
    EXPECT_TRUE (nativeHostMapped (view));
    EXPECT_EQ (view.getEditor()->getParentComponent(), host);

    // Out of every window: hidden until the view is shown in one again.
    second.removeChildComponent (&view);
    // Detached from every peer, its attached peer id is 0.
    EXPECT_EQ (host->getAttachedPeerId(), 0u);
    EXPECT_FALSE (host->isVisible());
}

TEST (EmbeddedPluginEditor, EditorThatResizesItselfChangesTheScrollRange)
{
    auto plugin = instrument();
    ViewInWindow shown ({ 100, 100, 400, 300 }, { 0, 0, 400, 300 });
    auto& view = shown.view;
    view.openEditor (plugin.get());

    const auto largest = testinstrument::editorSizes.back();
    // The test instrument's editor resizes itself to the last and largest of its sizes.
    testsupport::setTestInstrumentParameter (*plugin, testinstrument::editorSizeParameter, 3);

    auto* content = view.getViewport().getViewedComponent();
    ASSERT_NE (content, nullptr);
    // The resize reaches the viewport's content through the message loop, not at once.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return content->getWidth() == largest.width && content->getHeight() == largest.height; }));
    EXPECT_TRUE (view.getViewport().getHorizontalScrollBar().isVisible());
    EXPECT_TRUE (view.getViewport().getVerticalScrollBar().isVisible());
    // The scroll range grew because this editor cannot be resized to fit the view.
    EXPECT_FALSE (view.getEditor()->isResizable()) << "this editor keeps its own size";
}

TEST (EmbeddedPluginEditor, ResizableEditorFollowsTheViewAtItsAspectRatio)
{
    auto plugin = instrument (true);
    // A 400 by 400 view fits the editor to 400 by 300, the widest size that keeps its aspect ratio
    // inside the view.
    ViewInWindow shown ({ 100, 100, 800, 700 }, { 0, 0, 400, 400 });
    auto& view = shown.view;
    view.openEditor (plugin.get());
    ASSERT_NE (view.getEditor(), nullptr);
    ASSERT_TRUE (view.getEditor()->isResizable());
    EXPECT_EQ (view.getEditor()->getLocalBounds(), juce::Rectangle<int> (400, 300)) << "fitted as it opens";

    const auto bar = view.getViewport().getScrollBarThickness();

    struct Case
    {
        int width, height;
        juce::Rectangle<int> editor;
        bool horizontalBar, verticalBar;
    };

    // Take 300 by 140: the fit would be about 187 by 140, below the 200 by 150 minimum. The 150
    // height then needs a vertical bar, while 200 still fits within 300 less a bar, so there is no
    // horizontal bar.
    const std::vector<Case> cases {
        { 400, 400, { 0, 0, 400, 300 }, false, false },
        { 600, 300, { 0, 0, 400, 300 }, false, false },
        { 640, 480, { 0, 0, 640, 480 }, false, false },
        // The minimum size beyond the view: scroll bars, the fit made again without their room.
        { 300, 140, { 0, 0, 200, 150 }, false, true },
        { 150, 100, { 0, 0, 200, 150 }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        view.setSize (c.width, c.height);

        EXPECT_EQ (view.getEditor()->getLocalBounds(), c.editor);
        EXPECT_EQ (view.getViewport().getViewedComponent()->getLocalBounds(), c.editor);
        EXPECT_EQ (view.getViewport().getHorizontalScrollBar().isVisible(), c.horizontalBar);
        EXPECT_EQ (view.getViewport().getVerticalScrollBar().isVisible(), c.verticalBar);

        // The area left for content after any shown scroll bars.
        const auto visible = juce::Rectangle<int> (c.width - (c.verticalBar ? bar : 0), c.height - (c.horizontalBar ? bar : 0));
        // The host is as wide as the visible area, capped at the editor's width: a 600-wide view
        // with a 400-wide editor gives a 400-wide host.
        EXPECT_EQ (nativeHostArea (view).getWidth(), std::min (visible.getWidth(), c.editor.getWidth()));
    }
}

TEST (PluginEditorWindow, OpensAtLeastItsSmallestSizeAndOnlyHidesOnClose)
{
    // Kept alive for the whole test, so the window is drawn with this look.
    StudioLookForTests look;
    auto plugin = instrument();
    auto other = instrument();
    PluginEditorWindow editorWindow;

    editorWindow.show (plugin.get());
    auto* window = editorWindow.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Kalvor Test Instrument");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 240);
    EXPECT_EQ (window->getConstrainer()->getMaximumHeight(), 8192);

    // The editor is smaller than the window's smallest content.
    auto& content = window->getEditorView();
    // The content takes the window's 240 by 180 minimum, not the smaller editor's size.
    EXPECT_EQ (content.getWidth(), 240);
    EXPECT_EQ (content.getHeight(), 180);
    ASSERT_NE (content.getEditor(), nullptr);
    EXPECT_EQ (content.getEditor()->getWidth(), testinstrument::editorSizes.front().width);

    // What the window shows on the display: the plug-in's own drawing at the top left (its
    // background colour around its pad), the window's room beyond it.
    const juce::Colour pluginBackground (0xff202830);
    // Waits until the plug-in has drawn on the display; a pixel near the top left lies on its
    // background.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 {
                                                     const auto grab = testsupport::grabNativeWindow (windowOf (*window));
                                                     return grab.isValid() && grab.getPixelAt (5, 5) == pluginBackground; }));
    const auto grab = testsupport::grabNativeWindow (windowOf (*window));
    EXPECT_EQ (grab.getWidth(), 240);
    EXPECT_EQ (grab.getHeight(), 180);
    // Near the bottom right lies beyond the editor, on the window's own room, not the plug-in's
    // colour.
    EXPECT_NE (grab.getPixelAt (230, 170), pluginBackground);
    testsupport::saveSnapshot (grab, "plugin-editor-window");

    editorWindow.setEditorEnabled (false);
    EXPECT_FALSE (content.getEditor()->isEnabled());

    // Closing hides; showing again brings the same window with the same editor.
    auto* editor = content.getEditor();
    // Closing only hides the window; the editor stays the instance's active editor.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (editorWindow.getWindow(), window);
    EXPECT_EQ (plugin->getActiveEditor(), editor);

    editorWindow.show (plugin.get());
    EXPECT_EQ (editorWindow.getWindow(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (content.getEditor(), editor);

    // Another instance gets a window of its own; the first editor goes.
    editorWindow.show (other.get());
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    ASSERT_NE (editorWindow.getWindow(), nullptr);
    EXPECT_EQ (other->getActiveEditor(), editorWindow.getWindow()->getEditorView().getEditor());
    EXPECT_FALSE (other->getActiveEditor()->isEnabled()) << "the enablement carries over";

    // close deletes the window along with its editor, which clears the instance's active editor.
    editorWindow.close();
    EXPECT_EQ (editorWindow.getWindow(), nullptr);
    EXPECT_EQ (other->getActiveEditor(), nullptr);
}

TEST (PluginEditorWindow, WithoutAnEditorTheWindowExplains)
{
    auto plain = testsupport::createTestPlugin (testsupport::plainTestInstrumentBundle());
    PluginEditorWindow editorWindow;
    editorWindow.show (plain.get());

    auto& content = editorWindow.getWindow()->getEditorView();
    // With no editor, the content opens at 640 by 360 to hold the message, rather than at the 240
    // by 180 minimum.
    EXPECT_EQ (content.getWidth(), 640);
    EXPECT_EQ (content.getHeight(), 360);
    EXPECT_TRUE (content.getMessage().startsWith ("This plug-in does not provide an editor."));
}
