#include "app/MainWindow.h"

#include "main/MainComponent.h"
#include "ui/style/StudioColours.h"

GuiAppApplication::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, StudioColours::windowBackground, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);

    mainComponent = std::make_shared<MainComponent>();
    mainComponent->init();

    setContentNonOwned (mainComponent.get(), true);
    setResizable (true, true);

    // 1600 x 1024 becomes 1280 x 716: the 2.1/3 is taken in floating point, then truncated.
    centreWithSize (getWidth() * 4 / 5, (int) (getHeight() * 2.1 / 3.0));
    setVisible (true);
}

GuiAppApplication::MainWindow::~MainWindow()
{
    // The main screen goes first, while the window it sits in is still whole.
    clearContentComponent();
    mainComponent.reset();
}

void GuiAppApplication::MainWindow::closeButtonPressed()
{
    requestClose();
}

bool GuiAppApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
    // A key that came up through the main screen was heard there already.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && (focused == mainComponent.get() || mainComponent->isParentOf (focused)))
        return false;

    return mainComponent->keyPressed (key, this);
}

void GuiAppApplication::MainWindow::requestClose()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (closing)
        return;

    closing = true;

    juce::Component::SafePointer<MainWindow> safeThis (this);

    mainComponent->confirmClose (
        []
        {
            // Posted, so the main screen's dialog that answered has returned before the
            // message loop ends.
            juce::MessageManager::callAsync ([]
                                             { juce::JUCEApplicationBase::quit(); });
        },
        [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->closing = false;
        });
}
