#include "kit/KitDrafts.h"

#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"
#include "kit/TemporaryFolder.h"

#include "app/TextCase.h"
#include "app/platform/EntryLock.h"
#include "app/platform/FolderWalk.h"
#include "app/platform/PlatformFiles.h"

#include <algorithm>
#include <fstream>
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

        /** Whether the path itself is a link; throws when that cannot be told. */
        bool isLink (const std::filesystem::path& path)
        {
            return platform::entryKind (path) == platform::EntryKind::link;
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

        rapidjson::Document newDraftKit()
        {
            rapidjson::Document kit (rapidjson::kObjectType);
            auto& allocator = kit.GetAllocator();
            kit.AddMember ("name", rapidjson::StringRef (untitledKitName), allocator);
            kit.AddMember ("instruments", rapidjson::Value (rapidjson::kArrayType), allocator);
            return kit;
        }

        rapidjson::Document draftMarker (const std::string& id)
        {
            rapidjson::Document marker (rapidjson::kObjectType);
            auto& allocator = marker.GetAllocator();
            marker.AddMember ("format", 1, allocator);
            marker.AddMember ("id", rapidjson::Value (id.c_str(), static_cast<rapidjson::SizeType> (id.size()), allocator), allocator);
            marker.AddMember ("kitFile", rapidjson::StringRef (draftKitFileName), allocator);
            return marker;
        }

        /** How much of what createDraftKit writes into the file the file holds: nothing of
            it (another content, or no regular file), a beginning of it, or all of it. */
        enum class Written
        {
            other,
            partly,
            whole
        };

        Written writtenPart (const std::filesystem::path& file, const std::string& expected)
        {
            std::error_code error;
            if (platform::entryKind (file, error) != platform::EntryKind::file || error)
                return Written::other;

            const auto size = std::filesystem::file_size (file, error);
            if (error || size > expected.size())
                return Written::other;

            std::ifstream in (file, std::ios::binary);
            std::string content (static_cast<std::size_t> (size), '\0');
            if (! in.read (content.data(), static_cast<std::streamsize> (content.size())) || expected.compare (0, content.size(), content) != 0)
                return Written::other;

            return content.size() == expected.size() ? Written::whole : Written::partly;
        }

        /** A draft folder that createDraftKit began and did not finish (it was killed, or
            the power went): named by a draft id, holding nothing but a beginning of the
            two files it writes, kit file first, and not both of them whole. Whatever the
            user or the kit view put into a draft makes it a draft to keep. */
        bool isHalfMadeDraft (const std::filesystem::path& folder)
        {
            const auto id = genericUtf8Of (folder.filename());
            std::error_code error;

            if (! isCanonicalUuidText (id) || platform::entryKind (folder, error) != platform::EntryKind::folder || error)
                return false;

            const auto kitText = jsonFileText (newDraftKit());
            const auto markerText = jsonFileText (draftMarker (id));
            int wholeFiles = 0;

            for (const auto& entry : std::filesystem::directory_iterator (folder))
            {
                const auto name = entry.path().filename();
                const auto* expected = name == draftKitFileName ? &*kitText : name == draftMarkerFileName ? &*markerText
                                                                                                          : nullptr;

                if (expected == nullptr)
                    return false;

                const auto written = writtenPart (entry.path(), *expected);
                if (written == Written::other)
                    return false;

                wholeFiles += written == Written::whole ? 1 : 0;
            }

            return wholeFiles < 2;
        }

        /** Removes a half-made draft folder unless a running studio holds it: the studio
            that is creating it right now holds its lock until the draft is whole. */
        void removeIfHalfMadeAndUnheld (const std::filesystem::path& folder) noexcept
        {
            try
            {
                // The lock first: a folder judged half-made could otherwise be finished by
                // its creator between the judgement and the removal.
                platform::EntryLock lock;

                if (lock.tryLock (folder) && isHalfMadeDraft (folder))
                {
                    std::error_code ignored;
                    platform::removeAll (folder, ignored);
                }
            }
            catch (const std::exception&)
            {
                // A folder that cannot be examined stays as it is.
            }
        }

        bool markerMatches (const std::filesystem::path& draftFolder)
        {
            const auto marker = readJsonFile (draftFolder / draftMarkerFileName);

            const auto format = marker.FindMember ("format");
            if (format == marker.MemberEnd() || ! format->value.IsInt() || format->value.GetInt() != 1)
                return false;

            const auto id = genericUtf8Of (draftFolder.filename());
            return isCanonicalUuidText (id)
                   && textMemberEquals (marker, "id", id)
                   && textMemberEquals (marker, "kitFile", draftKitFileName);
        }
    } // namespace

    DraftKit createDraftKit (const std::filesystem::path& root)
    {
        const auto drafts = draftsFolderOf (root);

        if (isLink (drafts))
            throw std::runtime_error ("The draft folder cannot be a symbolic link.");

        std::filesystem::create_directories (drafts);

        const auto id = textcase::lowerCase (juce::Uuid().toDashedString()).toStdString();

        // Held (locked) while it is being filled; should this process die before the marker
        // is written, findDraftKits removes the half-made folder later.
        TemporaryFolder draftFolder (drafts / id);

        // The kit file first, the marker last: a folder whose marker is whole is a draft.
        // Each file is on disk before the next step, and the folder's entries before the
        // draft counts as made.
        writeJsonFile (draftFolder.path() / draftKitFileName, newDraftKit());
        writeJsonFile (draftFolder.path() / draftMarkerFileName, draftMarker (id));
        platform::syncFolder (draftFolder.path());

        auto kitFile = draftFolder.path() / draftKitFileName;
        draftFolder.release();
        platform::syncFolder (drafts);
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

            if (isLink (draftFolder) || isLink (file) || isLink (draftFolder / draftMarkerFileName))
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

            if (isLink (drafts))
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
        const auto kind = platform::entryKind (drafts);

        if (kind == platform::EntryKind::missing || kind == platform::EntryKind::link)
            return {};

        std::vector<DraftKit> found;

        for (const auto& entry : std::filesystem::directory_iterator (drafts))
        {
            const auto kitFile = entry.path() / draftKitFileName;

            // What a killed createDraftKit left is no draft to offer; it goes.
            removeIfHalfMadeAndUnheld (entry.path());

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

        // A link the user put into the draft goes, never what it leads to.
        platform::removeAll (normalised (kitFile).parent_path());
    }
} // namespace kalvor::studio
