#pragma once

// The routines the kit view's edits share: where a leaving articulation's controller
// range goes, group names and mappings of articulations, controller ranges carried across
// a reorder, the display order of an instrument's articulations, and the description that
// travels with an articulation drag.

#include "kit/CtrlRange.h"

#include <cstdint>
#include <filesystem>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <memory>
#include <optional>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace kitediting
{
    using Allocator = rapidjson::Document::AllocatorType;

    /** Controller ranges by a group's mapping key; entry k is the range of the group's
        k-th member in articulation order. */
    using GroupRanges = std::map<std::string, std::vector<kitdocument::CtrlRange>>;

    /** The articulation that had `index` in `unchangedInstrument` has left its shared group
        in `editedInstrument` (it was removed there, or its mapping key changed). The member
        after it extends down to its lower edge, or, when it was the last member, the one
        before it extends up to its upper edge; every remaining member gets an explicit
        "ctrlRange". A group left with one member dissolves: that member loses "ctrlRange"
        and "mappingGroup". */
    void closeMappingGroupGap (rapidjson::Value& editedInstrument, const rapidjson::Value& unchangedInstrument, unsigned index, Allocator& allocator);

    /** Removes the articulation's "mappingGroup" and, for a non-empty text, appends it
        again with that text. */
    void setMappingGroup (rapidjson::Value& articulation, const std::string& group, Allocator& allocator);

    /** The articulation's "mapping" text as UTF-8. */
    std::string mappingText (const rapidjson::Value& articulation);

    /** The ranges of every shared group of the instrument (saved ones when valid, else the
        even split) by the group's mapping key. Articulations that share their mapping with
        nobody contribute nothing. */
    GroupRanges collectGroupRanges (const rapidjson::Value& instrument);

    /** Gives the k-th articulation of each listed key, in articulation order, the k-th
        range of that key's list; other articulations are left alone. */
    void applyGroupRanges (rapidjson::Value& instrument, const GroupRanges& ranges, Allocator& allocator);

    /** The path made absolute against the working folder and normalised lexically; throws
        std::filesystem::filesystem_error when it cannot be made absolute. */
    std::filesystem::path normalisedAbsolutePath (const std::filesystem::path& path);

    /** A name for a group the editor forms: 32 lower-case hexadecimal digits of a new
        random UUID. */
    std::string newGroupName();

    /** The instrument's articulations cut into blocks in index order: an articulation that
        shares its mapping with nobody is a block of its own, a group is one block (in
        articulation order) that starts at its first member. */
    std::vector<std::vector<unsigned>> articulationBlocks (const rapidjson::Value& instrument);

    /** Every articulation index once, in the order the panel lists them: the blocks one
        after another. */
    std::vector<unsigned> displayOrder (const rapidjson::Value& instrument);

    /** Moves an array element to another place; the elements between shift by one. */
    void moveElement (rapidjson::Value& array, rapidjson::SizeType from, rapidjson::SizeType to);

    /** A deep copy with an allocator of its own, for an edit that must leave the document
        as it was when the write fails. */
    std::unique_ptr<rapidjson::Document> copyDocument (const rapidjson::Document& document);

    /** The number of the instrument's articulations; 0 for no instrument or none. */
    rapidjson::SizeType articulationCount (const rapidjson::Value* instrument);

    /** Instrument `index` of a kit the caller has checked to have it. */
    rapidjson::Value& instrumentIn (rapidjson::Document& kit, std::uint64_t index);

    /** The path as kit files store it: UTF-8 with "/" separators. */
    std::string storedPathText (const std::filesystem::path& path);

    //==============================================================================
    /** What a drag of one articulation, or of a whole shared group, carries: where the
        articulation is and the kit view's edit revision when the drag began. */
    struct KitDragDescription
    {
        std::uint64_t instrument = 0;
        std::int32_t articulation = 0;
        std::uint64_t revision = 0;
        bool wholeGroup = false;
    };

    /** The drag's juce::var description: an object with "kind" "kit-articulation",
        "instrument", "articulation", "revision" and "wholeGroup", in that order. */
    juce::var describeKitDrag (const KitDragDescription& description);

    /** The description a drag carries; nothing when it is not an articulation drag's
        description, or breaks one of its rules (a "kind" other than "kit-articulation",
        numbers that are not whole and at least 0, an articulation above 2147483647, a
        "wholeGroup" that is neither absent nor boolean). */
    std::optional<KitDragDescription> readKitDragDescription (const juce::DragAndDropTarget::SourceDetails& details);
} // namespace kitediting
