#pragma once

// Drafts: a new kit starts in a folder of its own inside the studio's "drafts" folder,
// with the kit file "Untitled Kit.k-studio-kit" and the marker ".kalvor-draft.json" that
// proves the studio made the folder. The kit view edits the draft like any kit, so an
// unfinished kit survives a crash; the main screen lists, recovers and discards drafts.
// Every function takes the application-data root (the folder of the settings file).

#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** One draft as handed to the main screen. */
    struct DraftKit
    {
        std::filesystem::path kitFile;
        std::string name; ///< the kit's name as its document says, UTF-8
    };

    /** The kit file name of every draft. */
    inline constexpr const char* draftKitFileName = "Untitled Kit.k-studio-kit";

    /** The marker file in every draft folder. */
    inline constexpr const char* draftMarkerFileName = ".kalvor-draft.json";

    /** Makes a new, empty draft kit under root/drafts and returns its kit file and name.
        Nothing is left behind when it fails; when the process dies half-way, the next
        findDraftKits removes what it began. */
    DraftKit createDraftKit (const std::filesystem::path& root);

    /** Whether the kit file is that of a well-formed draft (marker, names, no symbolic
        links), wherever its drafts folder lies. Never throws. */
    bool hasValidDraftMarker (const std::filesystem::path& kitFile) noexcept;

    /** Whether the kit file is a well-formed draft directly inside this root's drafts
        folder. Never throws. */
    bool isManagedDraftKit (const std::filesystem::path& kitFile, const std::filesystem::path& root) noexcept;

    /** The recoverable drafts of this root, in the order of their folder names. Drafts
        that cannot be read or do not validate are left out; only a drafts folder that
        cannot be examined throws. Folders that a killed createDraftKit left half-made
        (holding nothing but a beginning of its two files) are removed on the way, unless a
        running studio holds them. */
    std::vector<DraftKit> findDraftKits (const std::filesystem::path& root);

    /** Deletes the draft's folder with everything in it. Throws "Only Studio's managed
        draft folders can be discarded." for anything but a managed draft of this root. */
    void discardDraftKit (const std::filesystem::path& kitFile, const std::filesystem::path& root);
} // namespace kalvor::studio
