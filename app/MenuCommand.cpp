/*
 * Turns a File-menu command into what the user sees: getShortcutText builds the shortcut label,
 * and createMenuItem adds it to the popup item only when the command's scope matches a visible
 * view.
 */
#include "app/MenuCommand.h"

juce::String MenuCommand::getShortcutText() const
{
    juce::String shortcut ("Ctrl");

    // Alt always comes before Shift.
    if ((modifiers & juce::ModifierKeys::altModifier) != 0)
        shortcut << " + Alt";
    if ((modifiers & juce::ModifierKeys::shiftModifier) != 0)
        shortcut << " + Shift";

    return shortcut << " + " << juce::String::charToString ((juce::juce_wchar) keyCode);
}

juce::PopupMenu::Item MenuCommand::createMenuItem (bool enabled, bool kitViewVisible, bool soundViewVisible) const
{
    juce::PopupMenu::Item item (juce::String::fromUTF8 (text));
    item.itemID = commandId;
    item.isEnabled = enabled;

    // Example: with only the sound view visible, Save Kit (kitView) shows no shortcut, so "Ctrl +
    // S" appears beside Save Sound alone.
    const auto shortcutApplies = scope == anyView
                                 || (scope == kitView && kitViewVisible)
                                 || (scope == soundView && soundViewVisible);

    if (shortcutApplies)
        item.shortcutKeyDescription = getShortcutText();

    return item;
}
