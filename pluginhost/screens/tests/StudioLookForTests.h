#pragma once

#include "ui/style/MyLookAndFeel.h"
#include "ui/style/StudioFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The studio's look as the main screen installs it (its style with the monospaced
    typeface, as the default look-and-feel), for as long as a test needs it. */
class StudioLookForTests
{
public:
    StudioLookForTests()
    {
        installMonospacedTypeface (lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    ~StudioLookForTests()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    StudioLookForTests (const StudioLookForTests&) = delete;
    StudioLookForTests& operator= (const StudioLookForTests&) = delete;

private:
    MyLookAndFeel lookAndFeel;
};
