/*
 * Reads and writes the text members of kit JSON values and groups articulations by mapping key,
 * with no state of its own between calls. detail::textMember is the base reader that the mapping
 * accessors, the key view and the export code build on. A mapping key comes in two forms:
 * mappingKey builds prefixed strings, while mappingKeyViewOf compares kind and text as views into
 * the document, so grouping in articulationsSharingMapping allocates nothing per comparison.
 * savedRanges checks that a group's stored controller ranges chain end to start from 0.
 */
#include "kit/KitDocument.h"

#include "kit/KitDocumentDetail.h"

namespace kitdocument
{
    namespace detail
    {
        std::string_view textMember (const rapidjson::Value& object, const char* key) noexcept
        {
            if (! object.IsObject())
                return {};

            const auto member = object.FindMember (key);
            if (member == object.MemberEnd() || ! member->value.IsString())
                return {};

            // The view points into the document's own storage and stays valid only while that
            // value is unchanged; the explicit length keeps any embedded NUL bytes.
            return { member->value.GetString(), member->value.GetStringLength() };
        }

        MappingKeyView mappingKeyViewOf (const rapidjson::Value& articulation) noexcept
        {
            // "mapping" decides whenever it is non-empty: mapping "a" with group "g" yields kind
            // mapping, text "a". An empty "mapping" text counts as absent, so the group is
            // consulted then.
            if (const auto mapping = textMember (articulation, "mapping"); ! mapping.empty())
                return { MappingKeyView::Kind::mapping, mapping };

            if (const auto group = textMember (articulation, "mappingGroup"); ! group.empty())
                return { MappingKeyView::Kind::group, group };

            return {};
        }

        bool savedRanges (const rapidjson::Value& articulations, std::span<const unsigned> members, std::vector<CtrlRange>& ranges)
        {
            // Cleared up front, so after a false return `ranges` holds only what this call read
            // before the failing member.
            ranges.clear();

            if (! articulations.IsArray())
                return false;

            for (const auto index : members)
            {
                // An out-of-range index fails the whole read instead of indexing past the array.
                if (index >= articulations.Size())
                    return false;

                CtrlRange range;
                if (! readCtrlRange (articulations[index], range))
                    return false;

                // Ranges must chain: [0,40] then [40,100] passes, but [0,40] then [50,100] fails
                // at the second because 50 ≠ 40. An empty member list returns true with no ranges.
                const auto expectedLower = ranges.empty() ? 0 : ranges.back().upper;
                if (range.lower != expectedLower)
                    return false;

                ranges.push_back (range);
            }

            return true;
        }
    } // namespace detail

    void setText (rapidjson::Value& object, const char* key, std::string_view text, rapidjson::Document::AllocatorType& allocator)
    {
        // The text is copied through the allocator, so `text` need not outlive this call.
        rapidjson::Value value (text.data(), static_cast<rapidjson::SizeType> (text.size()), allocator);

        if (const auto member = object.FindMember (key); member != object.MemberEnd())
            member->value = std::move (value);
        else
            object.AddMember (rapidjson::Value (key, allocator), std::move (value), allocator);
    }

    const rapidjson::Value* articulationsOf (const rapidjson::Value& instrument) noexcept
    {
        if (! instrument.IsObject())
            return nullptr;

        const auto member = instrument.FindMember ("articulations");
        if (member == instrument.MemberEnd() || ! member->value.IsArray())
            return nullptr;

        return &member->value;
    }

    rapidjson::Value* articulationsOf (rapidjson::Value& instrument) noexcept
    {
        // The const overload returns a pointer into this same instrument, which the caller passed
        // as non-const, so the cast only restores that.
        return const_cast<rapidjson::Value*> (articulationsOf (std::as_const (instrument)));
    }

    std::string mappingOf (const rapidjson::Value& articulation)
    {
        return std::string (detail::textMember (articulation, "mapping"));
    }

    std::string mappingGroupOf (const rapidjson::Value& articulation)
    {
        return std::string (detail::textMember (articulation, "mappingGroup"));
    }

    bool readCtrlRange (const rapidjson::Value& articulation, CtrlRange& range)
    {
        if (! articulation.IsObject())
            return false;

        const auto member = articulation.FindMember ("ctrlRange");
        if (member == articulation.MemberEnd())
            return false;

        const auto& value = member->value;

        // IsInt is exactly "written without fraction or exponent and fits 32 bits":
        // RapidJSON stores 5.0 and 5e0 as doubles.
        if (! value.IsArray() || value.Size() != 2 || ! value[0].IsInt() || ! value[1].IsInt())
            return false;

        range = { value[0].GetInt(), value[1].GetInt() };
        // Stored before the check: [0,100] passes, while [30,30], [-1,50] and [40,101] are refused
        // yet still left in `range`.
        return 0 <= range.lower && range.lower < range.upper && range.upper <= 100;
    }

    bool savedControllerRanges (const rapidjson::Value& articulations, const std::vector<unsigned>& indices, std::vector<CtrlRange>& ranges)
    {
        return detail::savedRanges (articulations, indices, ranges);
    }

    std::string mappingKey (const std::string& mapping, const std::string& group)
    {
        // The prefixes keep a mapping "a" apart from a group "a".
        if (! mapping.empty())
            return "mapping:" + mapping;

        if (! group.empty())
            return "group:" + group;

        return {};
    }

    std::string mappingKeyOf (const rapidjson::Value& articulation)
    {
        return mappingKey (mappingOf (articulation), mappingGroupOf (articulation));
    }

    std::vector<unsigned> articulationsSharingMapping (const rapidjson::Value& instrument, int index)
    {
        const auto* articulations = articulationsOf (instrument);
        // The negative check comes before the cast, so -1 is refused instead of wrapping to a huge
        // unsigned index.
        if (articulations == nullptr || index < 0 || static_cast<unsigned> (index) >= articulations->Size())
            return {};

        const auto key = detail::mappingKeyViewOf ((*articulations)[static_cast<unsigned> (index)]);
        // Without this, every keyless articulation would match every other keyless one, since
        // their empty views compare equal.
        if (key.isEmpty())
            return { static_cast<unsigned> (index) };

        std::vector<unsigned> members;
        // The scan includes `index` itself, because its key equals itself, and visits indices in
        // ascending order.
        for (unsigned i = 0; i < articulations->Size(); ++i)
            if (detail::mappingKeyViewOf ((*articulations)[i]) == key)
                members.push_back (i);

        return members;
    }
} // namespace kitdocument
