/*
 * Checks the file menu's command table and the menu items built from it. The first test walks the
 * table in order, matching each id and the shortcut text it renders, then builds one extra command
 * to fix the order of modifiers. The second builds items from the "Save Kit", "Save Sound" and
 * audio commands with different flag triples, showing when the shortcut text appears and when the
 * item is enabled.
 */
#include "app/MenuCommand.h"

#include <gtest/gtest.h>

TEST (MenuCommand, ShortcutTextsOfTheFileMenu)
{
    // Ids run 1000 to 1015 in table order; "Ctrl + S" (1003, 1013) and "Ctrl + E" (1006, 1014)
    // each belong to two commands, which the second test shows are told apart by the flags given
    // to createMenuItem.
    const std::pair<int, const char*> expected[] = {
        { 1000, "Ctrl + Alt + N" },
        { 1001, "Ctrl + O" },
        { 1002, "Ctrl + Shift + R" },
        { 1003, "Ctrl + S" },
        { 1004, "Ctrl + Shift + S" },
        { 1005, "Ctrl + Shift + H" },
        { 1006, "Ctrl + E" },
        { 1007, "Ctrl + D" },
        { 1008, "Ctrl + Shift + D" },
        { 1009, "Ctrl + ." },
        { 1010, "Ctrl + Shift + E" },
        { 1011, "Ctrl + Shift + N" },
        { 1012, "Ctrl + Shift + O" },
        { 1013, "Ctrl + S" },
        { 1014, "Ctrl + E" },
        { 1015, "Ctrl + ," },
    };

    // Asserted, not expected, so the loop below never reads past the end of `expected`.
    ASSERT_EQ (fileMenuCommands.size(), std::size (expected));

    for (size_t i = 0; i < fileMenuCommands.size(); ++i)
    {
        EXPECT_EQ (fileMenuCommands[i].commandId, expected[i].first);
        // The streamed text names the command whose shortcut differs.
        EXPECT_EQ (fileMenuCommands[i].getShortcutText(), expected[i].second) << fileMenuCommands[i].text;
    }

    // Alt comes before Shift when a shortcut has both.
    const MenuCommand both { 2000, "Both", 'X', juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, MenuCommand::anyView };
    // Only Shift and Alt are passed, yet the text starts with "Ctrl": the command key is part of
    // every shortcut text.
    EXPECT_EQ (both.getShortcutText(), "Ctrl + Alt + Shift + X");
}

TEST (MenuCommand, MenuItemShowsTheShortcutOnlyWhereItApplies)
{
    // Indices 3, 13 and 15 are ids 1003, 1013 and 1015 above; the name checks stop the test if the
    // table order moves.
    const auto& saveKit = fileMenuCommands[3];
    const auto& saveSound = fileMenuCommands[13];
    const auto& audio = fileMenuCommands[15];
    ASSERT_STREQ (saveKit.text, "Save Kit");
    ASSERT_STREQ (saveSound.text, "Save Sound");

    const auto kitItem = saveKit.createMenuItem (true, true, false);
    EXPECT_EQ (kitItem.text, "Save Kit");
    EXPECT_EQ (kitItem.itemID, 1003);
    EXPECT_TRUE (kitItem.isEnabled);
    EXPECT_EQ (kitItem.shortcutKeyDescription, "Ctrl + S");

    // With the flags that show Save Kit's "Ctrl + S", Save Sound shows none, and the reverse holds
    // for the other triple; a false first flag also disables the item.
    EXPECT_EQ (saveSound.createMenuItem (true, true, false).shortcutKeyDescription, "");
    EXPECT_EQ (saveSound.createMenuItem (false, false, true).shortcutKeyDescription, "Ctrl + S");
    EXPECT_FALSE (saveSound.createMenuItem (false, false, true).isEnabled);
    EXPECT_EQ (saveKit.createMenuItem (true, false, true).shortcutKeyDescription, "");

    // Commands for every view show their shortcut whatever is visible.
    EXPECT_EQ (audio.createMenuItem (true, false, false).shortcutKeyDescription, "Ctrl + ,");
}
