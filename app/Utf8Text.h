#pragma once

// Text and files between the studio's UTF-8 and the framework's strings; paths and their
// text (pathFromUtf8, utf8Of, validUtf8) come from app/Utf8Paths.h.

#include "app/Utf8Paths.h"

#include <filesystem>
#include <juce_core/juce_core.h>
#include <string>
#include <string_view>

namespace kalvor::studio
{
    /** UTF-8 text as a juce::String, whatever bytes it holds. Text that comes from outside
        the studio (settings and project files, file names, the module's replies, and
        messages that quote them) goes through here: juce::String trusts its text to be
        well-formed, and on some invalid sequences its conversions write past the buffers
        they allocated. Damaged sequences become U+FFFD (see validUtf8). */
    juce::String juceText (std::string_view utf8);

    /** The same for a terminated text (an exception's message, say); empty for null. */
    juce::String juceText (const char* utf8);

    /** A path's text as a juce::String, every character kept (see app/Utf8Paths.h). */
    juce::String juceTextOf (const std::filesystem::path& path);

    /** A path as a framework file, every character of its name kept; empty for an empty path. */
    juce::File fileOf (const std::filesystem::path& path);

    /** A framework file as a path, every character of its name kept. */
    std::filesystem::path pathOf (const juce::File& file);

    /** A text file's bytes as juce::String::createStringFromData reads them (a UTF-16
        byte-order mark honoured, a UTF-8 one skipped, bytes that are not UTF-8 read as
        Windows-1252), without its habit of reading a byte past the end of the data. */
    juce::String textOfFileData (const void* data, std::size_t size);

    /** The whole text of a file as juce::File::loadFileAsString reads it, through
        textOfFileData; empty when the file cannot be read, and for anything but a regular
        file of at most largestJsonFile bytes (app/RegularFiles.h readRegularFile). */
    juce::String readTextFile (const juce::File& file);
} // namespace kalvor::studio
