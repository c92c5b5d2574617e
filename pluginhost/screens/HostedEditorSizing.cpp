#include "pluginhost/screens/HostedEditorSizing.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost::editorsizing
{
    namespace
    {
        // JUCE 8's VST3 host window marks itself resizable and asks the plug-in's view from
        // its own constrainer; JUCE 7's does neither, and the stand-ins below do it instead.
        constexpr bool hostWindowAsksTheView = JUCE_MAJOR_VERSION >= 8;

        const juce::Identifier probedProperty ("kalvor.resizableViewProbed");
        const juce::Identifier viewResizableProperty ("kalvor.resizableView");
    } // namespace

    void detectResizableView (juce::AudioProcessorEditor& editor)
    {
        if (hostWindowAsksTheView || editor.isResizable() || editor.getProperties().contains (probedProperty))
            return;

        // The host window carries the plug-in's view in its one child once the view is
        // attached, which happens when the editor first shows.
        if (! editor.isShowing() || editor.getNumChildComponents() != 1 || editor.getPeer() == nullptr)
            return;

        editor.getProperties().set (probedProperty, true);

        auto& view = *editor.getChildComponent (0);
        const auto original = editor.getBounds();

        editor.setSize (original.getWidth() + 1, original.getHeight() + 1);
        const auto viewFollowsWindow = view.getBounds() == editor.getLocalBounds();
        editor.setSize (original.getWidth(), original.getHeight());

        if (viewFollowsWindow)
        {
            editor.getProperties().set (viewResizableProperty, true);
            editor.setResizable (true, false);
        }
    }

    juce::Rectangle<int> constrainEditorSize (juce::AudioProcessorEditor& editor, juce::Rectangle<int> available)
    {
        auto target = available.withZeroOrigin();

        if (auto* constrainer = editor.getConstrainer())
        {
            const auto ratio = constrainer->getFixedAspectRatio();

            if (std::isfinite (ratio) && ratio > 0.0)
            {
                if (target.getWidth() > target.getHeight() * ratio)
                    target.setWidth (std::max (1, juce::roundToInt (target.getHeight() * ratio)));
                else
                    target.setHeight (std::max (1, juce::roundToInt (target.getWidth() / ratio)));
            }

            constrainer->checkBounds (target, editor.getLocalBounds(), available.withZeroOrigin(), false, false, true, true);
        }

        if (! hostWindowAsksTheView && editor.getProperties().contains (viewResizableProperty))
        {
            // The host window asks the view as it is resized, and keeps the size the view
            // accepted.
            editor.setSize (std::max (1, target.getWidth()), std::max (1, target.getHeight()));
            target = editor.getLocalBounds();
        }

        return target;
    }
} // namespace kalvor::pluginhost::editorsizing
