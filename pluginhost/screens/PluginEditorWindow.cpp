/*
 * Puts a plug-in's editor in a resizable document window whose content size is the editor's size,
 * limited by fixed minimums and the primary screen. show() keeps the window while the same
 * instance is shown again, and otherwise closes the old window before it builds a new one. close()
 * destroys the window and forgets the instance. The enabled flag lives in the owner and is pushed
 * into each window's editor view, so a rebuilt window keeps it.
 */
#include "pluginhost/screens/PluginEditorWindow.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr int minimumWidth = 240;
        constexpr int minimumHeight = 180;
        constexpr int maximumSide = 8192;

        /** The primary display's user area less a margin; a fixed size without a display. */
        juce::Rectangle<int> usableScreenArea()
        {
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                return { std::max (0, display->userArea.getWidth() - 80), std::max (0, display->userArea.getHeight() - 80) };

            // Without a primary display the area falls back to 1200 x 800.
            return { 1200, 800 };
        }

        /** The window's content size for an editor of this size, or for none. */
        juce::Rectangle<int> contentSizeFor (const juce::Component* editor)
        {
            const auto screen = usableScreenArea();
            const auto maximumWidth = std::max (minimumWidth, screen.getWidth());
            // Another 40 pixels come off the height. For example, a 1920 x 1080 user area gives a
            // 1840 x 1000 area and a maximum of 1840 x 960, so a 100 x 2000 editor gets 240 x 960.
            const auto maximumHeight = std::max (minimumHeight, screen.getHeight() - 40);

            if (editor == nullptr)
                return { std::min (maximumWidth, 640), std::min (360, maximumHeight) };

            const auto width = editor->getWidth() < minimumWidth ? minimumWidth : std::min (editor->getWidth(), maximumWidth);
            const auto height = editor->getHeight() < minimumHeight ? minimumHeight : std::min (editor->getHeight(), maximumHeight);
            return { width, height };
        }
    } // namespace

    PluginEditorWindow::Window::Window (juce::AudioPluginInstance& instance)
        : juce::DocumentWindow (instance.getName(), juce::Colour (0xff2b2e35), juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        setResizeLimits (minimumWidth, minimumHeight, maximumSide, maximumSide);

        editorView.openEditor (&instance);

        const auto size = contentSizeFor (editorView.getEditor());
        editorView.setSize (size.getWidth(), size.getHeight());
        // The view is a member, so the window does not own it; true resizes the window to fit the
        // content.
        setContentNonOwned (&editorView, true);
        // Runs after the content is set, so the window is centred at its final size.
        centreWithSize (getWidth(), getHeight());
    }

    PluginEditorWindow::Window::~Window()
    {
        // The editor goes before the window that carries it.
        editorView.closeEditor();
        // Only detaches the view, because the content is not owned.
        clearContentComponent();
    }

    void PluginEditorWindow::Window::closeButtonPressed()
    {
        // The window and its editor stay alive; only the owner's close() or a different instance
        // destroys them.
        setVisible (false);
    }

    PluginEditorWindow::~PluginEditorWindow()
    {
        close();
    }

    void PluginEditorWindow::show (juce::AudioPluginInstance* newInstance)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (newInstance == nullptr)
            return;

        // The old window is closed before the new one is built, so the old editor is gone before a
        // new one opens.
        if (newInstance != instance || window == nullptr)
        {
            close();
            window = std::make_unique<Window> (*newInstance);
            instance = newInstance;
        }

        // Applied before the window becomes visible, so a disabled editor never shows up enabled.
        applyEditorEnabled();
        window->setVisible (true);
        window->toFront (true);
    }

    void PluginEditorWindow::close()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        window.reset();
        instance = nullptr;
    }

    void PluginEditorWindow::setEditorEnabled (bool shouldBeEnabled)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        editorEnabled = shouldBeEnabled;
        applyEditorEnabled();
    }

    void PluginEditorWindow::applyEditorEnabled()
    {
        if (window != nullptr)
            window->getEditorView().setEditorEnabled (editorEnabled);
    }
} // namespace kalvor::pluginhost
