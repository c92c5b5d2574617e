#pragma once

#include "app/crash/Crash.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** Reading what crash collection leaves on disk, for the tests. */
namespace kalvor::studio::crash::testing
{
    inline juce::File crashRoot() { return getCrashReportsFolder(); }
    inline juce::File sessionsFolder() { return crashRoot().getChildFile ("Sessions"); }
    inline juce::File reportsFolder() { return crashRoot().getChildFile ("Reports"); }

    inline juce::File archiveOf (const juce::String& sessionId)
    {
        return reportsFolder().getChildFile ("KalvorStudio-report-" + sessionId + ".zip");
    }

    inline juce::File markerOf (const juce::String& sessionId)
    {
        return crashRoot().getChildFile ("Presented").getChildFile ("KalvorStudio-report-" + sessionId);
    }

    inline std::vector<std::string> zipEntryNames (const juce::File& archive)
    {
        juce::ZipFile zip (archive);
        std::vector<std::string> names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.push_back (zip.getEntry (i)->filename.toStdString());

        return names;
    }

    inline juce::String zipEntryText (const juce::File& archive, const juce::String& name)
    {
        juce::ZipFile zip (archive);
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name)));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    inline std::vector<std::string> jsonKeys (const juce::var& value)
    {
        std::vector<std::string> keys;

        if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                keys.push_back (property.name.toString().toStdString());

        return keys;
    }

    inline juce::var readJson (const juce::File& file)
    {
        return juce::JSON::parse (file.loadFileAsString());
    }

    /** A session folder of an earlier run, as crash collection would have left it. */
    inline juce::File makeEarlierSession (const juce::String& name, const juce::String& sessionJsonText)
    {
        const auto folder = sessionsFolder().getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("session.json").replaceWithText (sessionJsonText);
        return folder;
    }

    inline juce::String sessionJsonFor (const juce::String& sessionId)
    {
        return "{\"schemaVersion\": 1, \"sessionId\": \"" + sessionId + "\", \"applicationVersion\": \"2.2.3\"}";
    }

    /** Writes recovery.json atomically, as a run that discovered the folder would have. */
    inline void writeRecovery (const juce::File& folder, const juce::String& json)
    {
        const auto temporary = folder.getChildFile ("recovery.json.test-tmp");
        temporary.replaceWithText (json);
        temporary.moveFileTo (folder.getChildFile ("recovery.json"));
    }

    /** What a minidump's exception stream says of the crash it records. */
    struct MinidumpException
    {
        std::uint32_t threadId = 0;
        std::uint32_t code = 0;
        std::uint32_t flags = 0;
        std::uint32_t contextSize = 0; ///< bytes of the crashing thread's registers
    };

    /** Reads the exception stream of a minidump ("MDMP" header, stream directory, stream
        type 6); nothing when the file is no minidump or has no such stream. */
    inline std::optional<MinidumpException> readMinidumpException (const std::string& dump)
    {
        const auto word = [&dump] (std::size_t offset) -> std::optional<std::uint32_t>
        {
            if (offset + 4 > dump.size())
                return std::nullopt;

            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = (value << 8) | static_cast<unsigned char> (dump[offset + static_cast<std::size_t> (i)]);

            return value;
        };

        const auto streams = word (8), directory = word (12);

        if (! dump.starts_with ("MDMP") || ! streams || ! directory)
            return std::nullopt;

        for (std::uint32_t i = 0; i < *streams; ++i)
        {
            const auto entry = static_cast<std::size_t> (*directory) + 12 * i;
            const auto type = word (entry), location = word (entry + 8);

            if (type == 6u && location)
            {
                // MINIDUMP_EXCEPTION_STREAM: thread id, alignment, then MINIDUMP_EXCEPTION
                // (code, flags, ...; 152 bytes) and the thread context's location.
                const auto stream = static_cast<std::size_t> (*location);
                const auto threadId = word (stream), code = word (stream + 8), flags = word (stream + 12), contextSize = word (stream + 160);

                if (! threadId || ! code || ! flags || ! contextSize)
                    return std::nullopt;

                return MinidumpException { *threadId, *code, *flags, *contextSize };
            }
        }

        return std::nullopt;
    }

    inline const std::vector<std::string> sessionKeys { "schemaVersion", "sessionId", "applicationVersion", "sessionStartMs", "startedUtc", "operatingSystem", "executableName", "executableSha256", "pointerBits", "processId" };
} // namespace kalvor::studio::crash::testing
