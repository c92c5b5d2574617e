// The report archive of one session folder: its metadata, a short explanation and, when
// the crash helper caught the crash, the core dump and the crash description.

#include "app/TargetTemporaryFile.h"
#include "app/ZipEntryTime.h"
#include "app/crash/CrashSessionFiles.h"

namespace kalvor::studio::crash
{
    namespace
    {
        // Deflate level 6 for every entry; maximumTextCharacters caps how much of each helper text
        // file is copied in.
        constexpr int compressionLevel = 6;
        constexpr int maximumTextCharacters = 16384;

        const char* const readmeIntroduction = "Kalvor Studio diagnostic report\n\nSend this ZIP privately to the Kalvor tester coordinator. Include what you were doing, the plug-in name/version, and steps to reproduce the problem.\n\n";
        const char* const readmeWithNative = "The native crash report is included. Build details identify the executable and matching private symbols.\n\n";
        const char* const readmeWithoutNative = "Studio did not finish its previous session normally. No native crash report was available when this ZIP was created. A forced quit, power loss, or an early crash can cause this; this alone does not prove that Studio crashed.\n\n";
        const char* const readmePrivacy = "Project and audio files are not added to this archive. Native reports can contain file paths, and Windows dumps can contain fragments of process memory. Nothing is uploaded automatically.\n";

        // The stream owns a copy of the text's UTF-8 bytes, and the builder takes ownership of
        // each stream given to addEntry.
        juce::InputStream* textStream (const juce::String& text)
        {
            return new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true);
        }
    } // namespace

    juce::String writeReportArchive (const juce::File& sessionFolder,
                                     const juce::File& archive,
                                     const juce::var& sessionMetadata,
                                     const juce::Array<juce::File>& nativeFiles)
    {
        // Returns an error text, or an empty string once the archive is saved; metadata that is
        // not an object stops before anything is written.
        if (! sessionMetadata.isObject())
            return "The crash session metadata could not be read.";

        // Cloned so the two added properties leave the caller's metadata unchanged.
        const auto metadata = sessionMetadata.clone();
        auto* object = metadata.getDynamicObject();

        if (object == nullptr)
            return "The crash session metadata could not be read.";

        const auto now = juce::Time::getCurrentTime();
        const auto entryTimeNow = zipEntryTime (now);
        object->setProperty ("nativeCrashReportAvailable", ! nativeFiles.isEmpty());
        object->setProperty ("archiveCreatedUtc", now.toISO8601 (true));

        juce::ZipFile::Builder builder;
        builder.addEntry (textStream (juce::JSON::toString (metadata)), compressionLevel, "build-and-session.json", entryTimeNow);

        // With a dump passed in, the readme says the native report is included; without, it
        // explains that an unfinished session alone does not prove a crash.
        const juce::String readme = juce::String (readmeIntroduction) + (nativeFiles.isEmpty() ? readmeWithoutNative : readmeWithNative) + readmePrivacy;
        builder.addEntry (textStream (readme), compressionLevel, "README.txt", entryTimeNow);

        // Each native file must be a non-empty plain file that opens; the first that is not aborts
        // the whole archive, before anything reaches the disk.
        for (const auto& native : nativeFiles)
        {
            if (native.getFullPathName().isEmpty() || ! isPlainFile (native) || native.getSize() < 1)
                return "A native crash report could not be read: " + native.getFileName();

            auto stream = std::make_unique<juce::FileInputStream> (native);

            if (! stream->openedOk())
                return "A native crash report could not be opened: " + native.getFileName();

            // Stored under "native/" with the file's own modification time, while generated
            // entries carry the archive's creation time.
            builder.addEntry (stream.release(), compressionLevel, "native/" + native.getFileName(), zipEntryTime (native.getLastModificationTime()));
        }

        // The helper's error and description files are added only when present, cut to the first
        // 16384 characters and renamed inside the archive.
        if (const auto captureStatus = sessionFolder.getChildFile ("windows-dump-error.txt"); isPlainFile (captureStatus))
            builder.addEntry (textStream (loadTextStart (captureStatus, maximumTextCharacters)), compressionLevel, "capture-status.txt", entryTimeNow);

        if (const auto exception = sessionFolder.getChildFile ("windows-crash.txt"); isPlainFile (exception))
            builder.addEntry (textStream (loadTextStart (exception, maximumTextCharacters)), compressionLevel, "windows-exception.txt", entryTimeNow);

        // The archive is written to a temporary file that replaces it only after writing and
        // verification succeed.
        TargetTemporaryFile temporary (archive, TargetTemporaryFile::Name::plain);

        {
            // The inner scope closes the stream before the file is reopened for verification.
            juce::FileOutputStream out (temporary.getFile(), 32768);

            if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
                return "Could not write the crash-report ZIP. Check the available disk space.";

            out.flush();

            // Checked after flush, since errors in buffered writes only show up then.
            if (out.getStatus().failed())
                return out.getStatus().getErrorMessage();
        }

        {
            juce::ZipFile written (temporary.getFile());

            // Reopened from disk: it must hold at least two entries, one of them
            // build-and-session.json.
            if (written.getNumEntries() < 2 || written.getEntry ("build-and-session.json") == nullptr)
                return "Could not verify the crash-report ZIP.";
        }

        // On failure the message names the folder the archive was meant for.
        if (! temporary.replaceTarget())
            return "Could not save the crash-report ZIP in " + archive.getParentDirectory().getFullPathName();

        return {};
    }
} // namespace kalvor::studio::crash
