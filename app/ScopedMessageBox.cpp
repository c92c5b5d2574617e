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

    ScopedMessageBox& ScopedMessageBox::operator= (ScopedMessageBox&& other) noexcept
    {
        if (this != &other)
        {
            close();
            state = std::move (other.state);
        }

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

        // The modal callback holds the state weakly: once the handle has closed the box or
        // gone, the framework's late answer finds nothing to call.
        std::weak_ptr<State> weakState = state;
        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create ([weakState] (int result)
                                                                      {
                                                                          if (auto locked = weakState.lock())
                                                                          {
                                                                              locked->window = nullptr;
                                                                              if (auto callback = std::exchange (locked->onResult, nullptr))
                                                                                  callback (result);
                                                                          } }),
                                 true);
        window.release(); // the framework deletes it when it is dismissed

        return ScopedMessageBox (std::move (state));
    }

    void ScopedMessageBox::close()
    {
        if (state == nullptr)
            return;

        const auto closing = std::exchange (state, nullptr);

        // Deleting a modal window takes it off the modal stack; its callback then finds
        // the state gone and stays silent.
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
            .withButton (TRANS ("OK"));
    }
} // namespace kalvor::studio
