/*
 * Checks ShortcutsComponent, a list of shortcut rows built from the file menu commands followed by
 * editor gestures. The rows come out as a "File" title, one row per command with its shortcut
 * text, a blank spacer, then headed groups of gestures. The list fills the component less a
 * 10-pixel margin, and each row is painted with its text on the left and its keys right-aligned in
 * the last third.
 */
#include "app/ShortcutsComponent.h"

#include "app/MenuCommand.h"
#include "testsupport/ComponentQueries.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using kalvor::testsupport::coloursMatch;

TEST (ShortcutsComponent, ListsTheFileCommandsThenTheEditorGestures)
{
    ShortcutsComponent shortcuts;
    const auto& rows = shortcuts.getRows();

    // 42 rows: the title, 16 commands (rows 1 to 16), the spacer at 17, and 24 rows from the
    // "Waveform view" heading at 18 to row 41.
    ASSERT_EQ (shortcuts.getNumRows(), 42);
    ASSERT_EQ (rows.size(), 42u);
    EXPECT_EQ (rows[0], ShortcutsComponent::Row ("File", ""));

    for (size_t i = 0; i < fileMenuCommands.size(); ++i)
        EXPECT_EQ (rows[i + 1], ShortcutsComponent::Row (fileMenuCommands[i].text, fileMenuCommands[i].getShortcutText()));

    EXPECT_EQ (rows[1], ShortcutsComponent::Row ("New Kit", "Ctrl + Alt + N"));
    EXPECT_EQ (rows[17], ShortcutsComponent::Row ("", ""));
    EXPECT_EQ (rows[18], ShortcutsComponent::Row ("Waveform view", ""));
    EXPECT_EQ (rows[20], ShortcutsComponent::Row ("Zoom horizontally around cursor", "Control + Scroll"));
    EXPECT_EQ (rows[33], ShortcutsComponent::Row ("Delete cut", "Control + Click"));
    EXPECT_EQ (rows[39], ShortcutsComponent::Row ("Round robin", ""));
    EXPECT_EQ (rows[41], ShortcutsComponent::Row ("Move selected cut to previous RR group", "-"));
}

TEST (ShortcutsComponent, ListFillsTheWindowLessItsMargin)
{
    ShortcutsComponent shortcuts;
    shortcuts.setSize (620, 460);
    // 10 pixels on each side: 620 − 20 = 600 wide and 460 − 20 = 440 high.
    EXPECT_EQ (shortcuts.getList().getBounds(), juce::Rectangle<int> (10, 10, 600, 440));

    shortcuts.setSize (12, 8);
    // 12 − 20 would be −8: a window smaller than its margins gives an empty list, not negative
    // sizes.
    EXPECT_EQ (shortcuts.getList().getBounds(), juce::Rectangle<int> (10, 10, 0, 0));
}

TEST (ShortcutsComponent, RowsPaintTheirKeysRightAlignedInTheLastThird)
{
    ShortcutsComponent shortcuts;
    constexpr int width = 600;
    constexpr int height = 24;

    // The background is painted first, so any pixel that differs from it was drawn by the row.
    const auto paintRow = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (StudioColours::panelBackground);
        shortcuts.paintListBoxItem (row, g, width, height, selected);
        return image;
    };

    // The columns of "New Kit": text from x 10, keys right-aligned in [400, 590).
    const auto action = paintRow (1, false);
    int keysLeft = width, keysRight = -1, textRight = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (action.getPixelAt (x, y) != StudioColours::panelBackground)
            {
                // 2 × 600 / 3 = 400 marks the start of the keys column.
                if (x >= 2 * width / 3)
                {
                    keysLeft = juce::jmin (keysLeft, x);
                    keysRight = juce::jmax (keysRight, x);
                }
                else
                {
                    textRight = juce::jmax (textRight, x);
                }
            }

    EXPECT_GE (keysLeft, 400);
    EXPECT_LT (keysRight, 590);
    // The rightmost key pixel lies within 5 pixels of the column's end at 590, so the keys end at
    // the right edge rather than starting at 400.
    EXPECT_GE (keysRight, 585); // right-aligned
    EXPECT_GT (textRight, 10);
    EXPECT_LT (textRight, 200);

    // A selected title row is highlighted like any other row.
    const auto title = paintRow (0, true);
    // Uses coloursMatch rather than exact equality; pixel (2, 2) lies in the row's highlight fill.
    EXPECT_TRUE (coloursMatch (title.getPixelAt (2, 2), StudioColours::highlightBackground));
    EXPECT_TRUE (coloursMatch (paintRow (0, false).getPixelAt (2, 2), StudioColours::panelBackground));

    // A spacer draws nothing visible.
    const auto spacer = paintRow (17, false);
    // Samples every seventh pixel across the middle of the spacer row.
    for (int x = 0; x < width; x += 7)
        ASSERT_EQ (spacer.getPixelAt (x, height / 2), StudioColours::panelBackground);
}
