#pragma once

#include "app/UnfinishedFolderMark.h"
#include "app/platform/EntryLock.h"

#include <functional>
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

    /** Reserves a capture's staging folder (".capture-tmp", numbered when taken) in `parent`
        and takes its EntryLock, which tells a folder being filled from one a killed writer
        left. Throws std::runtime_error. */
    juce::File reserveLockedStagingDirectory (const juce::File& parent, studio::platform::EntryLock& lock);

    /** A folder reserved by reserveUnfinishedCaptureDirectory, with the unfinished mark its
        writer holds until the folder is complete (or removes it with). */
    struct UnfinishedCaptureDirectory
    {
        juce::File folder;
        studio::UnfinishedFolderMark mark;
    };

    /** Reserves a folder as reserveUniqueCaptureDirectory does (same names, same checks),
        marked unfinished (studio::UnfinishedFolderMark) from the moment it has its name, so
        that whatever a writer killed at any point leaves is cleared by the next
        removeAbandonedCaptureDirectories in `parent`: the folder is made with its marker
        as a staging folder and renamed into the first free name, never replacing anything.
        `afterEachChange` is for tests: it is called after every change the reservation
        makes on disk. Throws std::runtime_error. */
    UnfinishedCaptureDirectory reserveUnfinishedCaptureDirectory (const juce::File& parent,
                                                                  const juce::String& baseName,
                                                                  const std::function<void()>& afterEachChange = {});

    /** Removes from `parent`, with everything inside, what killed writers of unfinished
        folders left: folders whose unfinished marker nobody holds, and reservations cut
        short. Folders being written right now stay. Never throws. */
    void removeAbandonedCaptureDirectories (const juce::File& parent) noexcept;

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
