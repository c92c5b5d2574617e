#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::studio
{
    /** An asynchronous message box that goes away with its owner, as JUCE 8's
    juce::ScopedMessageBox does (JUCE 7 has none).

    The box is shown without blocking; it deletes itself when the user dismisses it.
    Destroying or replacing the owner dismisses a box still open. Message thread only.
*/
    class ScopedWarningBox
    {
    public:
        ScopedWarningBox() = default;
        ~ScopedWarningBox();

        ScopedWarningBox (ScopedWarningBox&& other) noexcept;
        ScopedWarningBox& operator= (ScopedWarningBox&& other) noexcept;

        /** Shows the box the options describe (title, message, icon, buttons; the first
        button answers the return key) and returns its owner. */
        static ScopedWarningBox show (const juce::MessageBoxOptions& options);

        /** Closes the box if it is still open. */
        void close();

        /** The open box, or null once it was dismissed or closed. */
        juce::AlertWindow* getWindow() const noexcept { return window.getComponent(); }

    private:
        juce::Component::SafePointer<juce::AlertWindow> window;

        JUCE_DECLARE_NON_COPYABLE (ScopedWarningBox)
    };
} // namespace kalvor::studio
