#pragma once

#include "testsupport/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvor::testsupport
{
    /** The first component with this ID in the tree below the parent, depth first;
        null when there is none. */
    juce::Component* findComponentById (juce::Component& parent, const juce::String& componentId);

    /** As findComponentById, cast to the expected class (null when it is another one). */
    template <typename ComponentClass>
    ComponentClass* findComponentByIdAs (juce::Component& parent, const juce::String& componentId)
    {
        return dynamic_cast<ComponentClass*> (findComponentById (parent, componentId));
    }

    /** The first component of that type in the tree under parent, parent included. */
    template <typename Type>
    Type* findDescendant (juce::Component& parent)
    {
        if (auto* found = dynamic_cast<Type*> (&parent))
            return found;

        for (auto* child : parent.getChildren())
            if (auto* found = findDescendant<Type> (*child))
                return found;

        return nullptr;
    }

    /** The first button with this text, depth first; null when none. */
    inline juce::Button* findButtonTexted (juce::Component& parent, const juce::String& text)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&parent); button != nullptr && button->getButtonText() == text)
            return button;

        for (auto* child : parent.getChildren())
            if (auto* found = findButtonTexted (*child, text))
                return found;

        return nullptr;
    }

    /** The windows on the desktop of this class whose name (window title) is the given one. */
    template <typename WindowClass>
    std::vector<WindowClass*> findDesktopWindows (const juce::String& title)
    {
        std::vector<WindowClass*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<WindowClass*> (desktop.getComponent (i)))
                if (window->getName() == title)
                    found.push_back (window);

        return found;
    }

    /** Waits (pumping the message loop) until a window of this class and title is on the
        desktop and returns the first; null when the deadline passes first. */
    template <typename WindowClass>
    WindowClass* waitForDesktopWindow (const juce::String& title)
    {
        WindowClass* found = nullptr;
        pumpMessagesUntil ([&]
                           {
                               const auto windows = findDesktopWindows<WindowClass> (title);
                               found = windows.empty() ? nullptr : windows.front();
                               return found != nullptr; });
        return found;
    }

    /** The open alert windows titled so. */
    std::vector<juce::AlertWindow*> findAlertWindows (const juce::String& title);

    /** The message of an alert window as the user reads it (without its title). */
    juce::String getAlertMessage (const juce::AlertWindow& window);

    /** The button of an alert window that shows this text; null when there is none. */
    juce::Button* findAlertButton (juce::AlertWindow& window, const juce::String& text);

    /** A component that fills itself with one colour: a known background under the
        controls whose pixels a test reads. */
    class Backdrop : public juce::Component
    {
    public:
        explicit Backdrop (juce::Colour colourToFill) : colour (colourToFill) { setOpaque (colour.isOpaque()); }
        void paint (juce::Graphics& g) override { g.fillAll (colour); }

    private:
        juce::Colour colour;
    };

    /** True when some pixel of the area is clearly red, as text in the studio's error colour
        is wherever its glyphs cover a pixel (captions and other texts are grey). */
    bool areaHasErrorText (const juce::Image& image, juce::Rectangle<int> area);

    /** True when each channel of the two colours (alpha included) differs by at most the
        tolerance. */
    bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 3);
} // namespace kalvor::testsupport
