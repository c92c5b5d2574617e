#pragma once

#include "app/crash/Crash.h"

#include <juce_core/juce_core.h>

/** The files of crash collection's session folders and report archives. */
namespace kalvor::studio::crash
{
    /** Writes a value as JUCE's multi-line JSON text (CR LF line ends) through a temporary
        file in the same folder that then replaces the target (five tries, 100 ms apart).
        True when written. */
    bool saveJsonFile (const juce::File& file, const juce::var& value);

    /** Parses a whole file as JSON; a missing, unreadable or malformed file gives a value
        that is not an object. */
    juce::var loadJsonFile (const juce::File& file);

    /** A new random (version 4) UUID as 32 lower-case hexadecimal digits. */
    juce::String makeSessionId();

    /** The "session.json" object of this run, members in their fixed order. */
    juce::var makeSessionMetadata (const juce::String& sessionId, const juce::String& applicationVersion, juce::Time started);

    /** SHA-256 of a file's bytes as 64 lower-case hexadecimal digits; 64 zeros when the
        file cannot be read. */
    juce::String sha256OfFile (const juce::File& file);

    /** True when the path is a regular file and not a symbolic link. */
    bool isPlainFile (const juce::File& file);

    /** True when the path is a symbolic link (never followed). */
    bool isLink (const juce::File& file);

    /** The start of a text file, at most maxCharacters long. */
    juce::String loadTextStart (const juce::File& file, int maxCharacters);

    /** "Presented" marker of a report archive: the archive's name without its extension,
        in the "Presented" folder below the root. */
    juce::File getPresentedMarker (const juce::File& root, const juce::File& archive);

    /** Examines one session folder of an earlier run below the crash-reports root (see
        preparePendingReports): a folder whose run closed normally is removed; one of an
        abandoned run gets its "recovery.json" and, once due, its report archive. A folder
        whose lock is held (a live run) or that is this run's own is left alone. Problems
        go into `result`. */
    void examineSessionFolder (const juce::File& root, const juce::File& ownSessionFolder, const juce::File& folder, juce::int64 now, PendingReports& result);

    /** Builds a report archive of one session folder (see CrashReportArchive.cpp). Returns
        an error text, empty on success; on failure an existing archive stays untouched. */
    juce::String writeReportArchive (const juce::File& sessionFolder,
                                     const juce::File& archive,
                                     const juce::var& sessionMetadata,
                                     const juce::Array<juce::File>& nativeFiles);
} // namespace kalvor::studio::crash
