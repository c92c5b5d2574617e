#pragma once

#include "app/GuiAppApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainComponent;

/** The studio's one main window. It holds the main screen as its only content (the
    window does not own it: the main screen dies with mainComponent, before the window's
    own teardown) and turns every close request into a question to the main screen,
    one question at a time. Message thread only. */
class GuiAppApplication::MainWindow : public juce::DocumentWindow
{
public:
    /** Builds the main screen, shows it and places the window centred at 4/5 of the main
        screen's width and 2.1/3 of its height. */
    explicit MainWindow (const juce::String& title);
    ~MainWindow() override;

    void closeButtonPressed() override;

    /** A key that reaches the window itself, because no control inside has the keyboard
        (the text box that had it closed with Return), goes to the main screen, so that its
        shortcuts work wherever the keyboard was. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Asks the main screen whether the studio may close; a confirmed close posts the
        application's quit. A request while a question is open does nothing. */
    void requestClose();

    /** True while a close request is being decided. */
    bool isClosing() const noexcept { return closing; }

    /** The main screen. */
    MainComponent& getMainComponent() const noexcept { return *mainComponent; }

private:
    std::shared_ptr<MainComponent> mainComponent;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
