/*
 * Builds the kit-level contents of an exported kit folder. It names the folder and the display
 * name, chooses a random temporary root and recognises such names, copies a checked kit picture,
 * and writes "all.preset.json" and "default.map.json" with rapidjson. Entries from
 * makeExportedSoundEntry feed writeKitPresetIndex, and copyKitImage's returned file name becomes
 * the index's "image". makeKitExportRoot and isKitExportRootName must agree on the prefix and on
 * 32 lowercase hex digits.
 */
#include "main/KitExportFiles.h"

#include "app/JsonFiles.h"
#include "app/JsonWriting.h"
#include "app/RegularFiles.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "kit/DeviceKitMap.h"
#include "kit/PictureFiles.h"

#include <fmt/format.h>
#include <fstream>
#include <rapidjson/document.h>
#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        // Shared by makeKitExportRoot and isKitExportRootName, so only roots made here are
        // recognised. It is 18 characters long.
        constexpr std::string_view kitExportRootPrefix = "kalvor-kit-export-";

        rapidjson::Value textValue (const std::string& text, rapidjson::Document::AllocatorType& allocator)
        {
            // Passing the allocator makes rapidjson copy the characters into the document. The
            // value therefore outlives the std::string it came from.
            return rapidjson::Value (text.c_str(), static_cast<rapidjson::SizeType> (text.size()), allocator);
        }
    } // namespace

    ExportedSoundEntry makeExportedSoundEntry (const std::string& exportedName, std::vector<std::string> mixerInputs)
    {
        ExportedSoundEntry entry;
        entry.name = exportedName;
        // "from" is the last path component of the exported name, so "drums/kick" gives "kick". A
        // name ending in a separator has an empty filename and falls back to the whole name.
        entry.from = utf8Of (pathFromUtf8 (exportedName).filename());
        if (entry.from.empty())
            entry.from = exportedName;
        entry.import = exportedName;
        // The preset name extends the exported name, for example "drums/kick.preset.json".
        entry.preset = exportedName + ".preset.json";
        entry.mixerInputs = std::move (mixerInputs);
        return entry;
    }

    std::string getExportKitName (const juce::String& kitName, const std::filesystem::path& kitFile)
    {
        auto candidate = kitName;

        // Fallback order: the kit's name, then the kit file's stem, then "kit" for an unsaved kit.
        if (candidate.isEmpty())
            candidate = kitFile.empty() ? juce::String ("kit") : juceTextOf (kitFile.stem());

        // Characters not allowed in file names are replaced, so the result can serve as a folder
        // name.
        auto legal = juce::File::createLegalFileName (candidate);

        // The legal-name rules keep "." and "..", which as a folder name would put the kit's
        // files into the export root or the temporary folder itself.
        if (legal.isEmpty() || legal == "." || legal == "..")
            legal = "kit";

        return legal.toStdString();
    }

    std::string getExportDisplayName (const juce::String& kitName, const std::string& exportName)
    {
        return kitName.isNotEmpty() ? kitName.toStdString() : exportName;
    }

    std::filesystem::path makeKitExportRoot()
    {
        // The UUID's 32 hex digits are lowercased to match the lowercase-only check in
        // isKitExportRootName.
        const auto uuid = textcase::lowerCase (juce::Uuid().toString()).toStdString();
        return std::filesystem::temp_directory_path() / (std::string (kitExportRootPrefix) + uuid);
    }

    bool isKitExportRootName (std::string_view name)
    {
        constexpr std::size_t uuidDigits = 32;
        // An accepted name is exactly 50 characters long: the 18-character prefix plus 32 digits
        // from 0-9a-f. Uppercase digits, dashes or a shorter suffix are rejected.
        return name.size() == kitExportRootPrefix.size() + uuidDigits && name.starts_with (kitExportRootPrefix)
               && name.find_first_not_of ("0123456789abcdef", kitExportRootPrefix.size()) == std::string_view::npos;
    }

    std::string copyKitImage (const std::filesystem::path& picture, const std::filesystem::path& kitFolder)
    {
        if (picture.empty())
            return {};

        // The picture path comes from the kit, which can name any file of this computer:
        // only a picture the studio reads, of a size it takes, goes with the kit. It is
        // opened once, and the bytes judged are the bytes written, whatever the path leads
        // to by the time they are.
        auto opened = openRegularFile (picture, picturefiles::largestFile);

        if (opened.access == FileAccess::unreadable)
            throw std::filesystem::filesystem_error ("status", picture, opened.error);

        // Both a missing path and a path that is not a regular file, such as a folder, are
        // reported as "does not exist".
        if (opened.access == FileAccess::notARegularFile)
            throw std::runtime_error (fmt::format ("kit image does not exist: {}", utf8Of (picture)));

        auto shipment = picturefiles::PictureToShip();
        // The verdict starts as tooLarge. Any access result other than readable, given the
        // largestFile limit passed above, is therefore reported as too large without being read.
        shipment.check.verdict = picturefiles::Verdict::tooLarge;

        if (opened.access == FileAccess::readable)
        {
            // The picture is read from the single stream opened above, so the bytes checked are
            // the bytes later written.
            juce::BufferedInputStream stream (*opened.stream, 8192);
            shipment = picturefiles::readPictureToShip (stream);
        }

        if (shipment.check.verdict == picturefiles::Verdict::tooLarge)
            throw std::runtime_error (fmt::format ("kit image is too large: {}", utf8Of (picture)));

        if (shipment.check.verdict != picturefiles::Verdict::picture)
            throw std::runtime_error (fmt::format ("kit image is not a PNG, JPEG or GIF picture: {}", utf8Of (picture)));

        const auto fileName = picture.filename();
        // A path ending in a separator has no file name to copy under.
        if (fileName.empty())
            throw std::runtime_error ("kit image filename is empty");

        const auto copy = kitFolder / fileName;
        // trunc replaces any earlier file of the same name in the kit folder.
        std::ofstream out (copy, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (shipment.bytes.getData()), static_cast<std::streamsize> (shipment.bytes.getSize()));
        out.close();

        // The check comes after close, so a failure while flushing is also reported as an I/O
        // error of the copy.
        if (out.fail())
            throw std::filesystem::filesystem_error ("copy_file", picture, copy, std::make_error_code (std::errc::io_error));

        // Only the file name is returned, relative to the kit folder, because it is stored as the
        // index's "image".
        return utf8Of (fileName);
    }

    void writeKitPresetIndex (const std::filesystem::path& kitFolder,
                              const std::string& displayName,
                              const std::string& imageName,
                              const std::vector<ExportedSoundEntry>& sounds)
    {
        rapidjson::Document index (rapidjson::kObjectType);
        auto& allocator = index.GetAllocator();

        index.AddMember ("name", textValue (displayName, allocator), allocator);
        // "map" always names "default", the kit map that writeKitMapFile writes as
        // "default.map.json".
        index.AddMember ("map", "default", allocator);
        index.AddMember ("mix", "default", allocator);

        if (! imageName.empty())
            index.AddMember ("image", textValue (imageName, allocator), allocator);

        rapidjson::Value list (rapidjson::kArrayType);

        for (const auto& sound : sounds)
        {
            rapidjson::Value entry (rapidjson::kObjectType);
            entry.AddMember ("name", textValue (sound.name, allocator), allocator);
            entry.AddMember ("from", textValue (sound.from, allocator), allocator);
            entry.AddMember ("import", textValue (sound.import, allocator), allocator);
            entry.AddMember ("preset", textValue (sound.preset, allocator), allocator);

            rapidjson::Value inputs (rapidjson::kArrayType);
            for (const auto& input : sound.mixerInputs)
                inputs.PushBack (textValue (input, allocator), allocator);

            // rapidjson's AddMember and PushBack move the value in and leave the source null. That
            // is why inputs and entry are rebuilt on each pass.
            entry.AddMember ("mixerInputs", inputs, allocator);
            list.PushBack (entry, allocator);
        }

        index.AddMember ("sounds", list, allocator);
        writeTextFile (kitFolder / "all.preset.json", toJsonString (index));
    }

    void writeKitMapFile (const std::filesystem::path& kitFolder,
                          const std::vector<KitInstrumentExport>& instruments,
                          const ExportedSoundNames& exportedSoundNames)
    {
        rapidjson::Document map;
        // The map document starts empty and is filled entirely by buildDeviceKitMap before it is
        // written.
        buildDeviceKitMap (map, instruments, exportedSoundNames);
        writeTextFile (kitFolder / "default.map.json", toJsonString (map));
    }
} // namespace kalvor::studio
