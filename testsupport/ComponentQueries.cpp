/*
 * Helpers that find components, buttons and alert windows in a JUCE component tree or on the
 * desktop, and judge pixels of a rendered image. Tree searches go depth first and return the first
 * match or null.
 */
#include "testsupport/ComponentQueries.h"

#include <cstdlib>

namespace kalvor::testsupport
{
    // The parent itself is never compared. Each child is checked before its own subtree, so a
    // match deep under an earlier sibling wins over a later sibling.
    juce::Component* findComponentById (juce::Component& parent, const juce::String& componentId)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == componentId)
                return child;

            if (auto* below = findComponentById (*child, componentId))
                return below;
        }

        return nullptr;
    }

    bool areaHasErrorText (const juce::Image& image, juce::Rectangle<int> area)
    {
        // An empty area returns false. Red minus green above 40 counts: (200, 60, 60) gives 140
        // and matches, while a grey such as (128, 128, 128) gives 0.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getRed() - pixel.getGreen() > 40)
                    return true;

        return false;
    }

    std::vector<juce::AlertWindow*> findAlertWindows (const juce::String& title)
    {
        return findDesktopWindows<juce::AlertWindow> (title);
    }

    juce::String getAlertMessage (const juce::AlertWindow& window)
    {
        // The alert window describes itself to accessibility clients as "title. message".
        return window.getDescription().fromFirstOccurrenceOf (window.getName() + ". ", false, false);
    }

    juce::Button* findAlertButton (juce::AlertWindow& window, const juce::String& text)
    {
        // Only direct children of the window are searched, unlike findButtonTexted's full-tree
        // search.
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (button->getButtonText() == text)
                    return button;

        return nullptr;
    }

    // Each channel is compared on its own: with tolerance 3, red 100 against 103 passes, but 100
    // against 104 fails.
    bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        const auto near = [tolerance] (int a, int b)
        { return std::abs (a - b) <= tolerance; };
        return near (actual.getRed(), expected.getRed())
               && near (actual.getGreen(), expected.getGreen())
               && near (actual.getBlue(), expected.getBlue())
               && near (actual.getAlpha(), expected.getAlpha());
    }
} // namespace kalvor::testsupport
