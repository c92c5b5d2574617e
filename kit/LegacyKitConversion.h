#pragma once

// Kits of the older form list their sounds under "sounds". Before such a kit can be opened
// the user confirms its conversion: each sound becomes an instrument with one articulation,
// and the kit file is replaced only after a verified backup of the original
// ("<kit file name>.legacy.bak", numbered when taken) exists beside it.

#include "app/ScopedMessageBox.h"

#include <functional>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidjson/document.h>

namespace kitdocument
{
    /** Asks whether to convert the kit ("Convert" or "Cancel") in a box kept by `box`, and
        returns at once. Convert calls `convert`; every other answer calls `cancel`; nothing
        is called once the parent is gone. Message thread only. */
    void confirmMigration (juce::Component& parent,
                           kalvor::studio::ScopedMessageBox& box,
                           std::function<void()> convert,
                           std::function<void()> cancel);

    /** Fills `target` (emptied first) with the instrument form of the kit `source`: each
        legacy sound becomes an instrument with one articulation ("path" renamed to
        "soundPath", "color" and an unassigned "mapping" added), other members are copied in
        their order, and instruments are named from their sounds. A kit already in the
        instrument form is copied unchanged. Throws the validator's and the naming's
        messages. */
    void convertLegacyKit (rapidjson::Document& target, const rapidjson::Value& source, const juce::File& kitFile);

    /** Converts the legacy kit file whose text the user confirmed, and returns the full path
        of the backup of the original; the empty text when the confirmed text is already an
        instrument-form kit (nothing is written then). Refuses a file that changed since the
        confirmation or while converting. Throws std::runtime_error with the sentence to show;
        the kit file is only replaced after its backup has been verified. The confirmed text
        is the file's text as kalvor::studio::readTextFile reads it (app/Utf8Text.h), which
        is how it is compared with the file again. Message thread. */
    juce::String migrateKitFile (const juce::File& kitFile, const juce::String& confirmedText);

    /** The file's bytes. Throws "The kit file could not be read." for an empty path, a
        folder, a missing file or a failed read. */
    juce::MemoryBlock readKitFileText (const juce::File& file);

    /** Writes the bytes into a new file of the conversion folder and flushes them to the
        disk. Throws "The kit conversion could not be written." or "... could not be saved.". */
    void writeConversionFile (const juce::File& file, const void* data, size_t size);

    /** Creates the folder ".kit-conversion-<32 hexadecimal digits>" beside the kit file and
        returns it. Throws "Cannot create the kit conversion files. Check the kit folder's
        write permissions." when it cannot be created or already exists. */
    juce::File createConversionFolder (const juce::File& kitFile);
} // namespace kitdocument
