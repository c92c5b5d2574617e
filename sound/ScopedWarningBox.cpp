/*
 * Owns at most one AlertWindow through a SafePointer, which turns null when the window deletes
 * itself on dismissal, so close and the destructor delete only a box still open. Moves hand the
 * pointer over and null the source.
 */
#include "sound/ScopedWarningBox.h"

namespace kalvor::studio
{
    ScopedWarningBox::~ScopedWarningBox()
    {
        close();
    }

    ScopedWarningBox::ScopedWarningBox (ScopedWarningBox&& other) noexcept
        : window (other.window)
    {
        other.window = nullptr;
    }

    ScopedWarningBox& ScopedWarningBox::operator= (ScopedWarningBox&& other) noexcept
    {
        // Without this check a self-move would close the very box it keeps.
        if (this != &other)
        {
            close();
            window = other.window;
            other.window = nullptr;
        }

        return *this;
    }

    ScopedWarningBox ScopedWarningBox::show (const juce::MessageBoxOptions& options)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* box = new juce::AlertWindow (options.getTitle(),
                                           options.getMessage(),
                                           options.getIconType(),
                                           options.getAssociatedComponent());
        const auto numButtons = options.getNumButtons();

        // Button i returns (i + 1) % count: OK and Cancel give 1 and 0, three buttons 1, 2 and 0,
        // a lone button 0. Return triggers the first and escape the last.
        for (int i = 0; i < numButtons; ++i)
            box->addButton (options.getButtonText (i),
                            numButtons == 1 ? 0 : (i + 1) % numButtons,
                            i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress(),
                            i == numButtons - 1 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

        ScopedWarningBox owner;
        owner.window = box;
        // The third argument has the window delete itself once dismissed.
        box->enterModalState (true, nullptr, true); // deletes itself when dismissed
        return owner;
    }

    void ScopedWarningBox::close()
    {
        if (auto* box = window.getComponent())
        {
            JUCE_ASSERT_MESSAGE_THREAD
            window = nullptr;
            delete box;
        }
    }
} // namespace kalvor::studio
