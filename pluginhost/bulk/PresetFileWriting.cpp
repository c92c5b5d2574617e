#include "pluginhost/bulk/PresetFileWriting.h"

#include "app/platform/PlatformFiles.h"
#include "pluginhost/bulk/PresetPaths.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    void writePresetTemporaryFile (const juce::File& temporary,
                                   const juce::String& text,
                                   const char* writeFailure,
                                   const char* flushFailure)
    {
        const auto bytes = text.getNumBytesAsUTF8();

        {
            juce::FileOutputStream stream (temporary, 32768);

            if (! stream.openedOk() || ! stream.write (text.toRawUTF8(), bytes))
                throw std::runtime_error (writeFailure);

            stream.flush();

            if (stream.getStatus().failed())
                throw std::runtime_error (flushFailure);
        }

        // The stream's flush drops what a short write of its buffer left out without
        // noting it in its status, so the file's size is the proof that all of it landed.
        // The stream is closed first: on Windows it shares its file for reading only, so
        // the sync could not open it for writing while it is open.
        if (temporary.getSize() != (juce::int64) bytes || ! studio::platform::syncFile (studio::pathOf (temporary)))
            throw std::runtime_error (flushFailure);
    }

    void publishBulkCapturePreset (const juce::File& temporary, const std::filesystem::path& destination, bool replace)
    {
        if (replace)
        {
            std::error_code error;
            std::filesystem::rename (studio::pathOf (temporary), destination, error);

            if (error)
                throw std::runtime_error ("Could not replace the bulk capture preset: " + error.message());

            return;
        }

        try
        {
            studio::platform::renameWithoutReplacing (studio::pathOf (temporary), destination);
        }
        catch (const std::filesystem::filesystem_error& e)
        {
            throw std::runtime_error ("Could not save the bulk capture preset: " + e.code().message());
        }
    }
} // namespace kalvor::pluginhost
