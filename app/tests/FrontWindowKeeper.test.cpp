#include "app/FrontWindowKeeper.h"

#include "app/ScopedMessageBox.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/NativeWindows.h"

#include <gtest/gtest.h>

#include <memory>

using kalvor::testsupport::isNativeWindowAbove;
using kalvor::testsupport::nativeTransientFor;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    void* nativeWindowOf (juce::Component& window)
    {
        return window.getPeer() != nullptr ? window.getPeer()->getNativeHandle() : nullptr;
    }

    /** Holds until the first window belongs to the second and is shown above it. */
    bool waitUntilInFrontOf (juce::Component& upper, juce::Component& lower)
    {
        return pumpMessagesUntil ([&]
                                  { return nativeTransientFor (nativeWindowOf (upper)) == nativeWindowOf (lower)
                                           && isNativeWindowAbove (nativeWindowOf (upper), nativeWindowOf (lower)); });
    }
} // namespace

TEST (FrontWindowKeeper, EachModalWindowStaysInFrontOfTheOneThatOpenedIt)
{
    juce::DocumentWindow studio ("Studio", juce::Colours::black, juce::DocumentWindow::allButtons);
    studio.setBounds (100, 100, 600, 400);
    studio.setVisible (true);
    kalvor::studio::FrontWindowKeeper keeper (studio);

    // A window made before the dialog but shown after it, as a plug-in scan shows its
    // folder window over the picker that started the scan: the window system alone keeps
    // it behind the dialog.
    auto folders = std::make_unique<juce::AlertWindow> ("Select folders to scan...", juce::String(), juce::MessageBoxIconType::NoIcon);
    folders->addButton ("Scan", 1);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Picker";
    auto* content = new juce::Component();
    content->setSize (300, 200);
    options.content.setOwned (content);
    juce::Component::SafePointer<juce::DialogWindow> picker (options.launchAsync());
    ASSERT_NE (picker, nullptr);
    ASSERT_TRUE (waitUntilInFrontOf (*picker, studio));

    folders->enterModalState (true);
    EXPECT_TRUE (waitUntilInFrontOf (*folders, *picker));

    // The framework restacks its modal windows when one closes or a window they block takes
    // the focus, and on X11 it puts each older one above the newer: the order comes back.
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    EXPECT_TRUE (waitUntilInFrontOf (*folders, *picker));
    EXPECT_TRUE (waitUntilInFrontOf (*picker, studio));

    // A box of the studio's own, shown over both.
    auto box = kalvor::studio::ScopedMessageBox::show (kalvor::studio::makeWarningBoxOptions ("Scan complete", "Nothing found."));
    ASSERT_NE (box.getWindow(), nullptr);
    EXPECT_TRUE (waitUntilInFrontOf (*box.getWindow(), *folders));

    box.close();
    folders.reset();
    delete picker.getComponent();
}
