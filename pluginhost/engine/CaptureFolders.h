#pragma once

#include <juce_core/juce_core.h>

namespace kalvor::pluginhost
{
    /** A folder name made from a sound or track name that every platform accepts: reserved
        and control characters become "-", the name is cut to `maximumLength` characters,
        trailing spaces and full stops go, an empty result becomes the safe form of
        `fallback` (or "Sound"), and Windows device names (CON, COM1, ...) get a leading "_". */
    juce::String sanitiseCaptureFolderName (const juce::String& name, const juce::String& fallback, int maximumLength);

    /** Throws std::runtime_error when the path, counted in UTF-16 code units as Windows
        counts it, plus `reservedCharacters` reaches 260. */
    void checkCapturePathLength (const juce::File& path, int reservedCharacters);

    /** Creates a new folder in `parent` (which must exist) named after `baseName`, numbered
        "-2", "-3", ... when the name is taken, and returns it. A folder that was already
        there is never returned, so two callers never share one. Throws std::runtime_error. */
    juce::File reserveUniqueCaptureDirectory (const juce::File& parent, const juce::String& baseName);

    /** The safe-name part of an output bus's folder: the track name with spaces as "_", or
        "Output_" and the bus number when nothing usable is left. */
    juce::String busFolderName (const juce::String& trackName, int busIndex);

    /** The whole folder name of an output bus: the two-digit bus number, "-" and its safe
        name, as in "01-Kick_In". */
    juce::String numberedBusFolderName (int busIndex, const juce::String& safeName);

    /** The WAV file of one capture in a bus folder: three-digit capture number, "-v" and the
        three-digit velocity, as in "001-v127.wav". */
    juce::File captureWavFile (const juce::File& folder, int captureIndex, int velocity);
} // namespace kalvor::pluginhost
