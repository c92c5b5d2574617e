/*
 * Shared helpers for the kit editor that read and rewrite instruments in a RapidJSON kit.
 * Articulations are grouped by shared mapping key: articulationBlocks and displayOrder list them
 * block by block, and collectGroupRanges and applyGroupRanges read a group's controller ranges
 * from one state of an instrument and write them into another, matching members by key and
 * position. closeMappingGroupGap compares an unchanged copy with the edited instrument to
 * re-spread a group's ranges. The allocator passed in must belong to the document that owns the
 * edited values. describeKitDrag builds the juce::var an articulation drag carries, and
 * readKitDragDescription checks it field by field.
 */
#include "kiteditor/KitEditing.h"

#include "app/TextCase.h"
#include "kit/ControllerRanges.h"
#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"

#include <algorithm>
#include <limits>

namespace kitediting
{
    namespace
    {
        // The tag describeKitDrag writes and readKitDragDescription requires, so drag descriptions
        // from other sources are turned away.
        constexpr auto dragKind = "kit-articulation";

        /** A whole number of at least 0 held as a 32-bit or 64-bit integer var. */
        std::optional<std::int64_t> wholeNumberOf (const juce::var& value)
        {
            // Only integer vars pass; a double such as 3.0, a string or a bool gives nothing even
            // when its value is whole.
            if (! value.isInt() && ! value.isInt64())
                return std::nullopt;

            const auto number = static_cast<std::int64_t> (static_cast<juce::int64> (value));
            // A negative integer such as -1 gives nothing.
            return number >= 0 ? std::optional<std::int64_t> (number) : std::nullopt;
        }
    } // namespace

    void closeMappingGroupGap (rapidjson::Value& editedInstrument, const rapidjson::Value& unchangedInstrument, unsigned index, Allocator& allocator)
    {
        // Fewer than two sharers means the articulation was not in a shared group, so no range has
        // to move.
        const auto group = kitdocument::articulationsSharingMapping (unchangedInstrument, static_cast<int> (index));

        if (group.size() < 2)
            return;

        const auto& unchanged = *kitdocument::articulationsOf (unchangedInstrument);
        const auto key = kitdocument::mappingKeyOf (unchanged[index]);
        const auto ranges = kitdocument::controllerRangesForGroup (unchanged, group);

        // The upper edges of the members that stay, in articulation order. Lower edges are rebuilt
        // below from the previous upper edge, starting at 0, so the member after the leaver
        // extends down over its range.
        std::vector<std::int32_t> uppers;
        for (size_t k = 0; k < group.size(); ++k)
            if (group[k] != index)
                uppers.push_back (ranges[k].upper);

        // The last member leaving: the one before it takes over up to its upper edge.
        if (group.back() == index)
            uppers.back() = kitdocument::effectiveControllerRange (unchangedInstrument, static_cast<int> (index)).upper;

        auto* articulations = kitdocument::articulationsOf (editedInstrument);
        if (articulations == nullptr)
            return;

        // k counts the remaining members already given a range; previous is the upper edge handed
        // on as the next lower edge.
        size_t k = 0;
        std::int32_t previous = 0;

        for (auto& articulation : articulations->GetArray())
        {
            // Members are matched in the edited instrument by their current mapping and group.
            // Once every stored upper edge is used, later matches are ignored.
            if (k >= uppers.size() || kitdocument::mappingKey (kitdocument::mappingOf (articulation), kitdocument::mappingGroupOf (articulation)) != key)
                continue;

            // One member left: the group dissolves and that member goes back to having no explicit
            // range.
            if (uppers.size() == 1)
            {
                articulation.RemoveMember ("ctrlRange");
                articulation.RemoveMember ("mappingGroup");
                ++k;
                continue;
            }

            // Example: ranges {0,40}, {40,80}, {80,127} with the middle member leaving give uppers
            // {40,127}, so the first member keeps {0,40} and the last becomes {40,127}.
            kitdocument::setControllerRange (articulation, { previous, uppers[k] }, allocator);
            previous = uppers[k++];
        }
    }

    void setMappingGroup (rapidjson::Value& articulation, const std::string& group, Allocator& allocator)
    {
        // Removing first keeps a single "mappingGroup" member, since RapidJSON's AddMember does
        // not check for duplicate names.
        articulation.RemoveMember ("mappingGroup");

        // The string is copied into the allocator, so the argument need not outlive the
        // articulation.
        if (! group.empty())
            articulation.AddMember ("mappingGroup", rapidjson::Value (group.c_str(), static_cast<rapidjson::SizeType> (group.size()), allocator), allocator);
    }

    std::string mappingText (const rapidjson::Value& articulation)
    {
        return kitdocument::mappingOf (articulation);
    }

    GroupRanges collectGroupRanges (const rapidjson::Value& instrument)
    {
        GroupRanges ranges;
        const auto* articulations = kitdocument::articulationsOf (instrument);

        if (articulations == nullptr)
            return ranges;

        // A group's whole list is read at its first member; later members find it there.
        for (unsigned i = 0; i < articulations->Size(); ++i)
            if (const auto group = kitdocument::articulationsSharingMapping (instrument, static_cast<int> (i)); group.size() >= 2 && group.front() == i)
                ranges[kitdocument::mappingKeyOf ((*articulations)[i])] = kitdocument::controllerRangesForGroup (*articulations, group);

        return ranges;
    }

    void applyGroupRanges (rapidjson::Value& instrument, const GroupRanges& ranges, Allocator& allocator)
    {
        auto* articulations = kitdocument::articulationsOf (instrument);

        if (articulations == nullptr)
            return;

        // How many ranges of each key's list are already used; operator[] starts a new key at 0.
        std::map<std::string, size_t> given;

        for (auto& articulation : articulations->GetArray())
        {
            const auto key = kitdocument::mappingKeyOf (articulation);
            const auto list = ranges.find (key);

            if (list == ranges.end())
                continue;

            // A key with more articulations than listed ranges leaves the extra ones unchanged.
            // Example: a list of two ranges and three matching articulations changes only the
            // first two.
            if (auto& next = given[key]; next < list->second.size())
                kitdocument::setControllerRange (articulation, list->second[next++], allocator);
        }
    }

    std::filesystem::path normalisedAbsolutePath (const std::filesystem::path& path)
    {
        // Normalising is lexical only: "." and ".." parts are folded without looking at the disk.
        return std::filesystem::absolute (path).lexically_normal();
    }

    std::string newGroupName()
    {
        // juce::Uuid::toString gives hexadecimal digits with no separators; they are lower-cased
        // here.
        return textcase::lowerCase (juce::Uuid().toString()).toStdString();
    }

    std::vector<std::vector<unsigned>> articulationBlocks (const rapidjson::Value& instrument)
    {
        std::vector<std::vector<unsigned>> blocks;
        const auto* articulations = kitdocument::articulationsOf (instrument);

        if (articulations == nullptr)
            return blocks;

        // Marks indices already taken by an earlier block, so that every index lands in exactly
        // one block.
        std::vector<bool> placed (articulations->Size(), false);

        for (unsigned i = 0; i < articulations->Size(); ++i)
        {
            if (placed[i])
                continue;

            // Blocks are appended when their first unplaced index is reached, so they appear in
            // the order of their lowest index.
            auto block = kitdocument::articulationsSharingMapping (instrument, static_cast<int> (i));
            for (const auto member : block)
                placed[member] = true;

            blocks.push_back (std::move (block));
        }

        return blocks;
    }

    std::vector<unsigned> displayOrder (const rapidjson::Value& instrument)
    {
        std::vector<unsigned> order;

        for (const auto& block : articulationBlocks (instrument))
            order.insert (order.end(), block.begin(), block.end());

        return order;
    }

    // Both indices must lie inside the array; they are not checked. Example: moving 1 to 3 turns
    // [a,b,c,d] into [a,c,d,b].
    void moveElement (rapidjson::Value& array, rapidjson::SizeType from, rapidjson::SizeType to)
    {
        if (from == to)
            return;

        // RapidJSON assigns by moving, so the elements slide without being copied.
        rapidjson::Value moving;
        // The moved-from slot is left null until the slide below overwrites it.
        moving = array[from];

        if (from < to)
            for (auto k = from; k < to; ++k)
                array[k] = array[k + 1];
        else
            for (auto k = from; k > to; --k)
                array[k] = array[k - 1];

        array[to] = moving;
    }

    std::unique_ptr<rapidjson::Document> copyDocument (const rapidjson::Document& document)
    {
        auto copy = std::make_unique<rapidjson::Document>();
        copy->CopyFrom (document, copy->GetAllocator());
        return copy;
    }

    rapidjson::SizeType articulationCount (const rapidjson::Value* instrument)
    {
        // A null instrument or one without an articulations array both count as 0.
        const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;
        return articulations != nullptr ? articulations->Size() : 0;
    }

    rapidjson::Value& instrumentIn (rapidjson::Document& kit, std::uint64_t index)
    {
        // Nothing is checked here; the index is narrowed to RapidJSON's 32-bit SizeType.
        return kit["instruments"][static_cast<rapidjson::SizeType> (index)];
    }

    std::string storedPathText (const std::filesystem::path& path)
    {
        return kalvor::studio::genericUtf8Of (path);
    }

    //==============================================================================
    juce::var describeKitDrag (const KitDragDescription& description)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("kind", dragKind);
        // juce::var has no unsigned 64-bit type, so the indices travel as int64 and are read back
        // as whole numbers.
        object->setProperty ("instrument", static_cast<juce::int64> (description.instrument));
        object->setProperty ("articulation", static_cast<int> (description.articulation));
        object->setProperty ("revision", static_cast<juce::int64> (description.revision));
        object->setProperty ("wholeGroup", description.wholeGroup);
        // The var takes its own reference to the object, so it outlives the local Ptr.
        return juce::var (object.get());
    }

    std::optional<KitDragDescription> readKitDragDescription (const juce::DragAndDropTarget::SourceDetails& details)
    {
        // Only an object description passes this check; any other var gives a null pointer.
        const auto* object = details.description.getDynamicObject();

        if (object == nullptr || object->getProperty ("kind").toString() != dragKind)
            return std::nullopt;

        const auto wholeGroup = object->getProperty ("wholeGroup");
        const auto instrument = wholeNumberOf (object->getProperty ("instrument"));
        const auto articulation = wholeNumberOf (object->getProperty ("articulation"));
        const auto revision = wholeNumberOf (object->getProperty ("revision"));

        // An absent "wholeGroup" is allowed and reads as false. The articulation must fit the
        // int32 field, so 2147483648 is refused.
        if ((! wholeGroup.isVoid() && ! wholeGroup.isBool()) || ! instrument || ! articulation || ! revision
            || *articulation > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;

        return KitDragDescription { static_cast<std::uint64_t> (*instrument),
                                    static_cast<std::int32_t> (*articulation),
                                    static_cast<std::uint64_t> (*revision),
                                    wholeGroup.isBool() && static_cast<bool> (wholeGroup) };
    }
} // namespace kitediting
