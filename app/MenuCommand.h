#pragma once

#include <array>
#include <cstdint>
#include <juce_gui_basics/juce_gui_basics.h>

/** One command of the File menu with its keyboard shortcut. The main screen builds its
    File menu from fileMenuCommands, matches Ctrl key presses against it and runs the
    chosen command by its ID; the shortcuts window lists it. */
struct MenuCommand
{
    /** When a shortcut applies and is shown. */
    enum Scope : std::int32_t
    {
        anyView = 0,
        kitView = 1,
        soundView = 2
    };

    /** The menu item ID the main screen dispatches on. */
    std::int32_t commandId;
    /** The menu text (UTF-8). */
    const char* text;
    /** The shortcut's key: an upper-case letter or a punctuation character. */
    std::int32_t keyCode;
    /** Extra modifier keys as juce::ModifierKeys flags (Shift, Alt); Ctrl belongs to
        every shortcut and is not stored. */
    std::int32_t modifiers;
    /** One of Scope. */
    std::int32_t scope;

    /** The shortcut as shown to the user: "Ctrl", then " + Alt", then " + Shift", then
        " + " and the key ("Ctrl + Alt + N", "Ctrl + ,"). */
    juce::String getShortcutText() const;

    /** A File-menu item for this command, showing its shortcut only where the shortcut
        applies to the visible view. */
    juce::PopupMenu::Item createMenuItem (bool enabled, bool kitViewVisible, bool soundViewVisible) const;
};

/** The File menu's commands in menu order. Ctrl+S and Ctrl+E each belong to two
    commands, kept apart by their scopes. Constant, readable from any thread. */
inline constexpr std::array<MenuCommand, 16> fileMenuCommands { {
    { 1000, "New Kit", 'N', juce::ModifierKeys::altModifier, MenuCommand::anyView },
    { 1001, "Load Kit", 'O', 0, MenuCommand::anyView },
    { 1002, "Recover Unfinished Kit", 'R', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1003, "Save Kit", 'S', 0, MenuCommand::kitView },
    { 1004, "Save Kit As...", 'S', juce::ModifierKeys::shiftModifier, MenuCommand::kitView },
    { 1005, "Share Kit", 'H', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1006, "Export Kit", 'E', 0, MenuCommand::kitView },
    { 1007, "Send Kit to kalvor", 'D', 0, MenuCommand::anyView },
    { 1008, "Send Selection to kalvor", 'D', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1009, "Cancel Kit Transfer", '.', 0, MenuCommand::anyView },
    { 1010, "Export Selection", 'E', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1011, "New Sound", 'N', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1012, "Load Sound", 'O', juce::ModifierKeys::shiftModifier, MenuCommand::anyView },
    { 1013, "Save Sound", 'S', 0, MenuCommand::soundView },
    { 1014, "Export Sound", 'E', 0, MenuCommand::soundView },
    { 1015, "Audio", ',', 0, MenuCommand::anyView },
} };
