#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

namespace kalvor::studio
{
    /** An asynchronous message box owned by the screen that shows it: the box closes when
        this handle is destroyed or assigned another box, so no box outlives the screen
        whose state its answer would touch.

        The box is the look-and-feel's alert window with the options' title, message,
        icon and buttons. As with the framework's boxes, one button answers 0; with two,
        the first answers 1 and the second 0; with three, 1, 2 and 0. A box the user
        dismisses (Escape, the window's close button) answers 0, and so does a box that
        another box replaces in its handle (at once, while the handle is assigned), so
        whoever asked hears that the question went unanswered. A box closed by close() or
        by the handle's destruction does not answer at all, so the callback never runs
        into a screen that is going away. Message thread only.
    */
    class ScopedMessageBox
    {
    public:
        /** A handle without a box. */
        ScopedMessageBox() = default;

        /** Closes the box if it is still open. */
        ~ScopedMessageBox();

        ScopedMessageBox (ScopedMessageBox&&) noexcept;
        /** Takes the other handle's box; an open box of this handle closes and answers 0. */
        ScopedMessageBox& operator= (ScopedMessageBox&&);

        /** Shows a box without waiting for it; onResult (may be empty) runs on the message
            thread with the answer once the user closes it. */
        static ScopedMessageBox show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult = {});

        /** Closes the box now, without an answer. Does nothing when it is already closed. */
        void close();

        /** True while the box is on screen. */
        bool isOpen() const noexcept;

        /** The box's window while it is open, else null. */
        juce::AlertWindow* getWindow() const noexcept;

    private:
        struct State;
        explicit ScopedMessageBox (std::shared_ptr<State>);

        std::shared_ptr<State> state;

        ScopedMessageBox (const ScopedMessageBox&) = delete;
        ScopedMessageBox& operator= (const ScopedMessageBox&) = delete;
    };

    /** Shows an asynchronous box that nothing owns: it stays until the user closes it.
        For reports that must outlive the screen that raised them (a dialog that closes
        right after a failure, start-up problems). Message thread only. */
    void showUnownedMessageBox (const juce::MessageBoxOptions& options);

    /** The options of a box with a warning icon, a title, a message and one "OK" button. */
    juce::MessageBoxOptions makeWarningBoxOptions (const juce::String& title, const juce::String& message);
} // namespace kalvor::studio
