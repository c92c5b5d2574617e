/*
 * Supplies the file-level pieces of crash collection: JSON saving and loading for session data, a
 * random session identifier, the "session.json" object describing this run, a SHA-256 of a file,
 * link and regular-file checks, the start of a text file and the path of an archive's "Presented"
 * marker. makeSessionMetadata takes a session identifier such as makeSessionId's and hashes the
 * running executable with sha256OfFile. No function here keeps state between calls.
 */
#include "app/crash/CrashSessionFiles.h"

#include "app/JuceJsonParsing.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "app/crash/CrashHelperProtocol.h"
#include "app/platform/PlatformFiles.h"
#include "app/platform/PlatformProcesses.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <memory>
#include <random>

namespace kalvor::studio::crash
{
    bool saveJsonFile (const juce::File& file, const juce::var& value)
    {
        // JSON::toString with default options produces the text; writeCrLfTextFile handles line
        // ends and the actual write, and its result is the return value.
        return writeCrLfTextFile (file, juce::JSON::toString (value));
    }

    juce::var loadJsonFile (const juce::File& file)
    {
        // A missing file returns a void var without any read, so callers only need to test whether
        // the result is an object.
        if (! file.existsAsFile())
            return {};

        juce::var parsed;
        // The parse result flag is not checked, so callers must test the returned value's type
        // rather than assume an object.
        parseJsonFromOutside (readTextFile (file), parsed);
        return parsed;
    }

    juce::String makeSessionId()
    {
        std::random_device source;
        std::array<std::uint8_t, 16> bytes {};

        // Each random_device call fills four bytes, lowest byte first, so four calls fill all 16;
        // a word 0x11223344 gives bytes 44 33 22 11.
        for (std::size_t i = 0; i < bytes.size(); i += 4)
        {
            const auto word = source();
            for (std::size_t j = 0; j < 4; ++j)
                bytes[i + j] = static_cast<std::uint8_t> (word >> (8 * j));
        }

        // Forces the high nibble of byte 6 to 4, the random-UUID version; 0xa7 becomes 0x47.
        bytes[6] = static_cast<std::uint8_t> ((bytes[6] & 0x0f) | 0x40);
        // Forces the top two bits of byte 8 to binary 10, the standard UUID variant; 0xff becomes
        // 0xbf.
        bytes[8] = static_cast<std::uint8_t> ((bytes[8] & 0x3f) | 0x80);

        // A separator of 0 gives 32 digits with no spaces, and lowerCase fixes their case.
        return textcase::lowerCase (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size()), 0));
    }

    juce::var makeSessionMetadata (const juce::String& sessionId, const juce::String& applicationVersion, juce::Time started)
    {
        const juce::File executable (fileOf (platform::currentExecutablePath()));

        auto* object = new juce::DynamicObject();
        // The var takes reference-counted ownership of the object; properties keep insertion
        // order, so the order of these calls is the key order written out.
        juce::var metadata (object);
        object->setProperty ("schemaVersion", 1);
        object->setProperty ("sessionId", sessionId);
        object->setProperty ("applicationVersion", applicationVersion);
        object->setProperty ("sessionStartMs", static_cast<juce::int64> (started.toMilliseconds()));
        object->setProperty ("startedUtc", started.toISO8601 (true));
        object->setProperty ("operatingSystem", juce::SystemStats::getOperatingSystemName());
        object->setProperty ("executableName", executable.getFileName());
        object->setProperty ("executableSha256", sha256OfFile (executable));
        // Pointer width in bits: 8-byte pointers give 64.
        object->setProperty ("pointerBits", static_cast<int> (sizeof (void*) * 8));
        object->setProperty ("processId", static_cast<juce::int64> (platform::currentProcessId()));
        return metadata;
    }

    juce::String sha256OfFile (const juce::File& file)
    {
        // Open failure and short read both return this same text.
        const juce::String unreadable = juce::String::repeatedString ("0", 64);
        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return unreadable;

        // The digest takes its input 64 bytes at a time, and the file stream reads what it
        // is asked for from the system each time: read the file in large pieces instead.
        juce::BufferedInputStream in (stream, 1 << 20);
        const juce::SHA256 digest (in);

        // A read error part of the way leaves the stream short of its end.
        if (in.getPosition() != stream.getTotalLength())
            return unreadable;

        return digest.toHexString();
    }

    bool isLink (const juce::File& file)
    {
        return platform::isSymbolicLink (pathOf (file));
    }

    bool isPlainFile (const juce::File& file)
    {
        // The link test comes first because existsAsFile follows links and would accept a link to
        // a regular file.
        return ! isLink (file) && file.existsAsFile();
    }

    juce::String loadTextStart (const juce::File& file, int maxCharacters)
    {
        // The whole file is read before truncation, so the cost follows the file's size, not
        // maxCharacters.
        return readTextFile (file).substring (0, maxCharacters);
    }

    juce::File getPresentedMarker (const juce::File& root, const juce::File& archive)
    {
        // Only the extension is dropped: "Reports/KalvorStudio-report-x.zip" maps to
        // "Presented/KalvorStudio-report-x".
        return root.getChildFile ("Presented").getChildFile (archive.getFileNameWithoutExtension());
    }
} // namespace kalvor::studio::crash
