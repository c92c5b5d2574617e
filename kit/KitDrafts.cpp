#include "kit/KitDrafts.h"

#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"
#include "kit/TemporaryFolder.h"

#include <algorithm>
#include <juce_core/juce_core.h>
#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        constexpr const char* untitledKitName = "Untitled Kit";

        std::filesystem::path draftsFolderOf (const std::filesystem::path& root)
        {
            return std::filesystem::absolute (root).lexically_normal() / "drafts";
        }

        std::filesystem::path normalised (const std::filesystem::path& path)
        {
            return std::filesystem::absolute (path).lexically_normal();
        }

        // Exactly the lower-case 8-4-4-4-12 form that a UUID's canonical text has.
        bool isCanonicalUuidText (std::string_view text)
        {
            if (text.size() != 36)
                return false;

            for (std::size_t i = 0; i < text.size(); ++i)
            {
                const char c = text[i];
                const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;

                if (dashPlace ? c != '-' : ! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                    return false;
            }

            return true;
        }

        bool textMemberEquals (const rapidjson::Value& object, const char* key, std::string_view expected)
        {
            const auto member = object.FindMember (key);
            return member != object.MemberEnd()
                   && member->value.IsString()
                   && std::string_view (member->value.GetString(), member->value.GetStringLength()) == expected;
        }

        bool markerMatches (const std::filesystem::path& draftFolder)
        {
            const auto marker = readJsonFile (draftFolder / draftMarkerFileName);

            const auto format = marker.FindMember ("format");
            if (format == marker.MemberEnd() || ! format->value.IsInt() || format->value.GetInt() != 1)
                return false;

            const auto id = genericUtf8 (draftFolder.filename());
            return isCanonicalUuidText (id)
                   && textMemberEquals (marker, "id", id)
                   && textMemberEquals (marker, "kitFile", draftKitFileName);
        }
    } // namespace

    DraftKit createDraftKit (const std::filesystem::path& root)
    {
        const auto drafts = draftsFolderOf (root);

        if (std::filesystem::is_symlink (drafts))
            throw std::runtime_error ("The draft folder cannot be a symbolic link.");

        std::filesystem::create_directories (drafts);

        const auto id = juce::Uuid().toDashedString().toLowerCase().toStdString();
        TemporaryFolder draftFolder (drafts / id);

        rapidjson::Document kit (rapidjson::kObjectType);
        auto& allocator = kit.GetAllocator();
        kit.AddMember ("name", rapidjson::StringRef (untitledKitName), allocator);
        kit.AddMember ("instruments", rapidjson::Value (rapidjson::kArrayType), allocator);
        writeJsonFile (draftFolder.path() / draftKitFileName, kit);

        rapidjson::Document marker (rapidjson::kObjectType);
        marker.AddMember ("format", 1, marker.GetAllocator());
        marker.AddMember ("id", rapidjson::Value (id.c_str(), static_cast<rapidjson::SizeType> (id.size()), marker.GetAllocator()), marker.GetAllocator());
        marker.AddMember ("kitFile", rapidjson::StringRef (draftKitFileName), marker.GetAllocator());
        writeJsonFile (draftFolder.path() / draftMarkerFileName, marker);

        auto kitFile = draftFolder.path() / draftKitFileName;
        draftFolder.release();
        return { std::move (kitFile), untitledKitName };
    }

    bool hasValidDraftMarker (const std::filesystem::path& kitFile) noexcept
    {
        try
        {
            const auto file = normalised (kitFile);
            const auto draftFolder = file.parent_path();

            if (draftFolder.parent_path().filename() != "drafts" || file.filename() != draftKitFileName)
                return false;

            if (std::filesystem::is_symlink (draftFolder)
                || std::filesystem::is_symlink (file)
                || std::filesystem::is_symlink (draftFolder / draftMarkerFileName))
                return false;

            if (! std::filesystem::is_regular_file (std::filesystem::status (file)))
                return false;

            return markerMatches (draftFolder);
        }
        catch (...)
        {
            return false;
        }
    }

    bool isManagedDraftKit (const std::filesystem::path& kitFile, const std::filesystem::path& root) noexcept
    {
        try
        {
            const auto drafts = draftsFolderOf (root);

            if (std::filesystem::is_symlink (drafts))
                return false;

            if (normalised (kitFile).parent_path().parent_path() != drafts)
                return false;

            return hasValidDraftMarker (kitFile);
        }
        catch (...)
        {
            return false;
        }
    }

    std::vector<DraftKit> findDraftKits (const std::filesystem::path& root)
    {
        const auto drafts = draftsFolderOf (root);
        const auto status = std::filesystem::symlink_status (drafts);

        if (! std::filesystem::exists (status) || std::filesystem::is_symlink (status))
            return {};

        std::vector<DraftKit> found;

        for (const auto& entry : std::filesystem::directory_iterator (drafts))
        {
            const auto kitFile = entry.path() / draftKitFileName;

            if (! isManagedDraftKit (kitFile, root))
                continue;

            try
            {
                const auto kit = readJsonFile (kitFile);
                kitdocument::validateKit (kit);

                const auto name = kit.FindMember ("name");
                const bool named = name != kit.MemberEnd() && name->value.IsString();
                found.push_back ({ kitFile, named ? std::string (name->value.GetString(), name->value.GetStringLength()) : untitledKitName });
            }
            catch (const std::exception&)
            {
                // A draft that no longer reads as a kit cannot be recovered; leave it out.
            }
        }

        std::sort (found.begin(), found.end(), [] (const DraftKit& a, const DraftKit& b)
                   { return a.kitFile < b.kitFile; });
        return found;
    }

    void discardDraftKit (const std::filesystem::path& kitFile, const std::filesystem::path& root)
    {
        if (! isManagedDraftKit (kitFile, root))
            throw std::runtime_error ("Only Studio's managed draft folders can be discarded.");

        std::filesystem::remove_all (normalised (kitFile).parent_path());
    }
} // namespace kalvor::studio
