#include "app/ScopedMessageBox.h"

namespace kalvor::studio
{
    struct ScopedMessageBox::State
    {
        juce::Component::SafePointer<juce::AlertWindow> window;
        std::function<void (int)> onResult;
    };

    ScopedMessageBox::ScopedMessageBox (std::shared_ptr<State> newState)
        : state (std::move (newState))
    {
    }

    ScopedMessageBox::~ScopedMessageBox()
    {
        close();
    }

    ScopedMessageBox::ScopedMessageBox (ScopedMessageBox&& other) noexcept
        : state (std::move (other.state))
    {
    }

    ScopedMessageBox& ScopedMessageBox::operator= (ScopedMessageBox&& other)
    {
        if (this == &other)
            return *this;

        const auto replaced = std::exchange (state, std::move (other.state));
        auto* window = replaced != nullptr ? replaced->window.getComponent() : nullptr;

        // A box that has been answered but whose answer is still on its way is left to
        // deliver it; one still waiting for the user is put away as its cancel button
        // would, so that whoever asked is never left waiting for an answer.
        if (window == nullptr || ! window->isCurrentlyModal (false))
            return *this;

        auto callback = std::exchange (replaced->onResult, nullptr);
        delete window;

        if (callback != nullptr)
            callback (0);

        return *this;
    }

    ScopedMessageBox ScopedMessageBox::show (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* associated = options.getAssociatedComponent();
        auto& lookAndFeel = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

        std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (options.getTitle(),
                                                                                  options.getMessage(),
                                                                                  options.getButtonText (0),
                                                                                  options.getButtonText (1),
                                                                                  options.getButtonText (2),
                                                                                  options.getIconType(),
                                                                                  options.getNumButtons(),
                                                                                  associated));
        jassert (window != nullptr);

        auto state = std::make_shared<State>();
        state->window = window.get();
        state->onResult = std::move (onResult);

        // Once the handle has closed the box, its callback is gone: the framework's late
        // answer finds nothing to call.
        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create ([state] (int result)
                                                                      {
                                                                          state->window = nullptr;
                                                                          if (auto callback = std::exchange (state->onResult, nullptr))
                                                                              callback (result); }),
                                 true);
        window.release(); // the framework deletes it when it is dismissed

        return ScopedMessageBox (std::move (state));
    }

    void ScopedMessageBox::close()
    {
        if (state == nullptr)
            return;

        const auto closing = std::exchange (state, nullptr);
        closing->onResult = nullptr;

        // Deleting a modal window takes it off the modal stack; its callback then finds
        // nothing to call and stays silent.
        if (auto* window = closing->window.getComponent())
            delete window;
    }

    bool ScopedMessageBox::isOpen() const noexcept
    {
        return getWindow() != nullptr;
    }

    juce::AlertWindow* ScopedMessageBox::getWindow() const noexcept
    {
        return state != nullptr ? state->window.getComponent() : nullptr;
    }

    void showUnownedMessageBox (const juce::MessageBoxOptions& options)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        juce::AlertWindow::showAsync (options, nullptr);
    }

    juce::MessageBoxOptions makeWarningBoxOptions (const juce::String& title, const juce::String& message)
    {
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle (title)
            .withMessage (message)
            .withButton (juce::translate ("OK"));
    }
} // namespace kalvor::studio
