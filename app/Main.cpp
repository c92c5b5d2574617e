// The studio's entry point: the framework creates the application object, runs its
// start-up, the message loop and its shut-down.

#include "app/GuiAppApplication.h"

START_JUCE_APPLICATION (GuiAppApplication)
