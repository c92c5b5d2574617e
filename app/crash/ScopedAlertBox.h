#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvor::studio::crash
{
    /** An asynchronous message box that closes when this handle goes or is assigned a new
        box. A box closed that way reports 0, as dismissing it would.

        The box is the look-and-feel's standard alert window with the buttons of the
        options; like JUCE's own boxes, with two buttons the first answers 1 and the
        second 0, with one button the answer is 0.
    */
    class ScopedAlertBox
    {
    public:
        ScopedAlertBox() = default;
        ~ScopedAlertBox();

        ScopedAlertBox (ScopedAlertBox&&) noexcept;
        ScopedAlertBox& operator= (ScopedAlertBox&&) noexcept;
        ScopedAlertBox (const ScopedAlertBox&) = delete;
        ScopedAlertBox& operator= (const ScopedAlertBox&) = delete;

        /** Shows a box without waiting; onResult runs on the message thread once it closes. */
        static ScopedAlertBox show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult);

        /** Closes the box if it is still open. */
        void close();

        bool isOpen() const { return window != nullptr; }

    private:
        juce::Component::SafePointer<juce::AlertWindow> window;
    };
} // namespace kalvor::studio::crash
