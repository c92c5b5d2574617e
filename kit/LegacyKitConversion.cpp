#include "kit/LegacyKitConversion.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/Temporaries.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "app/platform/EntryLock.h"
#include "app/platform/PlatformFiles.h"
#include "kit/InstrumentIdentities.h"
#include "kit/KitDocument.h"
#include "kit/WriterTemporaries.h"

#include <climits>
#include <filesystem>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <stdexcept>
#include <string>

namespace kitdocument
{
    namespace
    {
        using Allocator = rapidjson::Document::AllocatorType;

        [[noreturn]] void fail (const char* message)
        {
            throw std::runtime_error (message);
        }

        // One legacy sound as an instrument holding one articulation: the sound's members
        // in their order ("path" renamed), then "color" when it had none, then "mapping".
        rapidjson::Value instrumentFromSound (const rapidjson::Value& sound, Allocator& allocator)
        {
            rapidjson::Value articulation (rapidjson::kObjectType);
            bool hasColor = false;

            for (const auto& member : sound.GetObject())
            {
                hasColor = hasColor || member.name == "color";

                rapidjson::Value name = member.name == "path" ? rapidjson::Value ("soundPath", allocator)
                                                              : rapidjson::Value (member.name, allocator);
                articulation.AddMember (name, rapidjson::Value (member.value, allocator), allocator);
            }

            if (! hasColor)
                articulation.AddMember ("color", "", allocator);

            articulation.AddMember ("mapping", "", allocator);

            rapidjson::Value articulations (rapidjson::kArrayType);
            articulations.PushBack (articulation, allocator);

            rapidjson::Value instrument (rapidjson::kObjectType);
            instrument.AddMember ("articulations", articulations, allocator);
            return instrument;
        }

        std::string prettyText (const rapidjson::Value& kit)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer (buffer);
            writer.SetIndent (' ', 4);

            if (! kit.Accept (writer))
                fail ("The converted kit could not be serialized.");

            return { buffer.GetString(), buffer.GetSize() };
        }

        // Copies the original beside the kit under the first free backup name. A name that
        // is taken (by anything, even a folder) is never overwritten: the copy creates its
        // file exclusively and moves on to the next name when that fails.
        juce::File backUp (const juce::File& original, const juce::File& kitFile)
        {
            const auto source = kalvor::studio::pathOf (original);
            const auto folder = kalvor::studio::pathOf (kitFile.getParentDirectory());
            const auto kitName = kitFile.getFileName();

            for (int i = 1; i < INT_MAX; ++i)
            {
                const auto name = kitName + ".legacy" + (i == 1 ? juce::String() : "." + juce::String (i)) + ".bak";
                const auto backup = folder / kalvor::studio::pathFromUtf8 (name.toStdString());

                if (kalvor::studio::platform::entryExists (backup))
                    continue;

                std::error_code error;
                if (std::filesystem::copy_file (source, backup, std::filesystem::copy_options::none, error))
                    return kalvor::studio::fileOf (backup);

                if (error == std::errc::file_exists)
                    continue;

                // A copy that failed half-way leaves no partial backup of ours behind.
                std::filesystem::remove (backup, error);
                break;
            }

            fail ("Cannot back up the original kit. The kit has not been converted.");
        }
    } // namespace

    void convertLegacyKit (rapidjson::Document& target, const rapidjson::Value& source, const juce::File& kitFile)
    {
        const bool instrumentForm = validateKit (source);

        target.SetObject();
        auto& allocator = target.GetAllocator();

        if (instrumentForm)
        {
            target.CopyFrom (source, allocator);
            return;
        }

        for (const auto& member : source.GetObject())
        {
            if (member.name == "sounds")
            {
                rapidjson::Value instruments (rapidjson::kArrayType);
                for (const auto& sound : member.value.GetArray())
                    instruments.PushBack (instrumentFromSound (sound, allocator), allocator);

                target.AddMember ("instruments", instruments, allocator);
            }
            else
            {
                target.AddMember (rapidjson::Value (member.name, allocator), rapidjson::Value (member.value, allocator), allocator);
            }
        }

        assignInstrumentNames (target, kitFile);
    }

    juce::MemoryBlock readKitFileText (const juce::File& file)
    {
        // Only a regular file of a document's size: a FIFO would hold the message thread.
        const auto content = kalvor::studio::readRegularFile (file, kalvor::studio::largestJsonFile);

        if (file == juce::File() || content.access != kalvor::studio::FileAccess::readable)
            fail ("The kit file could not be read.");

        return juce::MemoryBlock (content.bytes.data(), content.bytes.size());
    }

    void writeConversionFile (const juce::File& file, const void* data, size_t size)
    {
        juce::FileOutputStream stream (file, 16384);

        if (! stream.openedOk() || ! stream.write (data, size))
            fail ("The kit conversion could not be written.");

        // The stream's flush also syncs the file to the disk. It does not report a write
        // that the disk cut short, so the file's size is checked as well.
        stream.flush();
        if (stream.getStatus().failed() || file.getSize() != static_cast<juce::int64> (size))
            fail ("The kit conversion could not be saved.");
    }

    juce::File createConversionFolder (const juce::File& kitFile)
    {
        const auto folder = kitFile.getSiblingFile (juce::String (std::string (kalvor::studio::kitConversionFolderPrefix)) + textcase::lowerCase (juce::Uuid().toString()));

        // Created exclusively: an existing folder of that name is not ours to fill or remove.
        std::error_code error;
        if (! std::filesystem::create_directory (kalvor::studio::pathOf (folder), error) || error)
            fail ("Cannot create the kit conversion files. Check the kit folder's write permissions.");

        return folder;
    }

    juce::String migrateKitFile (const juce::File& kitFile, const juce::String& confirmedText)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const auto read = readKitFileText (kitFile);

        // The confirmed text was read as the framework reads a text file; the bytes are
        // taken the same way (a byte-order mark skipped) to compare them.
        if (read.getSize() > static_cast<size_t> (INT_MAX)
            || kalvor::studio::textOfFileData (read.getData(), read.getSize()) != confirmedText)
            fail ("The kit file changed while conversion was awaiting confirmation. Open it again to review the latest version.");

        auto text = confirmedText.toStdString();
        if (text.starts_with ("\xEF\xBB\xBF"))
            text.erase (0, 3);

        rapidjson::Document parsed;
        if (! kalvor::studio::parsedJsonText (parsed, text))
            fail ("The kit file contains invalid JSON.");

        if (validateKit (parsed))
            return {};

        rapidjson::Document converted;
        convertLegacyKit (converted, parsed, kitFile);
        const auto convertedText = prettyText (converted);

        // Conversions of kits in this folder that were killed left their folders.
        temporaries::removeUnheld (kalvor::studio::pathOf (kitFile.getParentDirectory()), [] (const std::string& name)
                                   { return name.starts_with (kalvor::studio::kitConversionFolderPrefix) && kalvor::studio::isKitWorkFolderName (name); });

        const auto folder = createConversionFolder (kitFile);
        const juce::ScopeGuard removeFolder { [&folder]
                                              { folder.deleteRecursively(); } };

        // Held until the folder goes, so that no other conversion takes it for a leftover.
        kalvor::studio::platform::EntryLock folderLock;
        folderLock.tryLock (kalvor::studio::pathOf (folder));

        const auto convertedFile = folder.getChildFile ("converted.json");
        const auto originalFile = folder.getChildFile ("original.json");
        writeConversionFile (convertedFile, convertedText.data(), convertedText.size());
        writeConversionFile (originalFile, read.getData(), read.getSize());

        const auto backup = backUp (originalFile, kitFile);

        juce::MemoryBlock backedUp;
        if (! backup.existsAsFile() || ! backup.loadFileAsData (backedUp))
            fail ("The kit file could not be read.");

        if (backedUp != read)
            fail ("The original kit backup could not be verified. The kit has not been converted.");

        // The backup must be on disk before the only other copy of the legacy kit, the kit
        // file, is replaced.
        const auto kitFolder = kalvor::studio::pathOf (kitFile.getParentDirectory());
        if (! kalvor::studio::platform::syncFile (kalvor::studio::pathOf (backup)) || ! kalvor::studio::platform::syncFolder (kitFolder))
            fail ("Cannot back up the original kit. The kit has not been converted.");

        if (readKitFileText (kitFile) != read)
            fail ("The kit file changed during conversion. Open it again to review the latest version.");

        if (! convertedFile.replaceFileIn (kitFile))
            fail ("Cannot replace the kit file with its converted version. The original kit and its backup have been kept.");

        kalvor::studio::platform::syncFolder (kitFolder);

        return backup.getFullPathName();
    }
} // namespace kitdocument
