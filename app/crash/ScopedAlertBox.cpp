/*
 * Owns one JUCE alert window shown modally without blocking, and closes it when the handle is
 * destroyed, assigned over, or told to close. show builds the window through the look-and-feel of
 * the options' component and routes its answer to onResult through a modal callback. The
 * SafePointer reads null once the window is deleted, so a box the user already dismissed is not
 * closed again.
 */
#include "app/crash/ScopedAlertBox.h"

namespace kalvor::studio::crash
{
    ScopedAlertBox::~ScopedAlertBox() { close(); }

    ScopedAlertBox::ScopedAlertBox (ScopedAlertBox&& other) noexcept
        : window (other.window)
    {
        // The moved-from handle drops its pointer, so its destructor leaves the box open.
        other.window = nullptr;
    }

    ScopedAlertBox& ScopedAlertBox::operator= (ScopedAlertBox&& other) noexcept
    {
        if (this != &other)
        {
            // The box this handle held is closed first; its callback then receives 0.
            close();
            window = other.window;
            other.window = nullptr;
        }

        return *this;
    }

    ScopedAlertBox ScopedAlertBox::show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* associated = options.getAssociatedComponent();
        // The associated component's look-and-feel is used when given; otherwise the default.
        auto& lookAndFeel = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

        auto* alert = lookAndFeel.createAlertWindow (options.getTitle(),
                                                     options.getMessage(),
                                                     options.getButtonText (0),
                                                     options.getButtonText (1),
                                                     options.getButtonText (2),
                                                     options.getIconType(),
                                                     options.getNumButtons(),
                                                     associated);

        ScopedAlertBox box;
        box.window = alert;

        // The last argument has JUCE delete the window once the user dismisses it.
        alert->enterModalState (true,
                                juce::ModalCallbackFunction::create ([callback = std::move (onResult)] (int result)
                                                                     {
                                                                         // A null onResult is allowed and simply skipped.
                                                                         if (callback != nullptr)
                                                                             callback (result); }),
                                true);
        return box;
    }

    void ScopedAlertBox::close()
    {
        if (auto* alert = window.getComponent())
        {
            // The pointer is cleared before exiting modal state, so isOpen is already false.
            window = nullptr;
            alert->exitModalState (0);
            delete alert;
        }
    }
} // namespace kalvor::studio::crash
