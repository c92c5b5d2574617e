#pragma once

// Allocation-free readers shared by the kit document functions. Validation and the
// export walk every articulation of large kits, so these compare mapping keys as views
// into the document instead of building "mapping:..." texts.

#include "kit/CtrlRange.h"

#include <cstdint>
#include <rapidjson/document.h>
#include <span>
#include <string_view>
#include <vector>

namespace kitdocument::detail
{
    /** The member's text, or an empty view when the value is not an object or the member
    is missing or not text. */
    std::string_view textMember (const rapidjson::Value& object, const char* key) noexcept;

    /** A mapping key without its prefix: which of the two texts decides, and that text. */
    struct MappingKeyView
    {
        enum class Kind : std::uint8_t
        {
            none,
            mapping,
            group
        };

        Kind kind = Kind::none;
        std::string_view text;

        bool isEmpty() const noexcept { return kind == Kind::none; }
        bool operator== (const MappingKeyView&) const = default;
    };

    MappingKeyView mappingKeyViewOf (const rapidjson::Value& articulation) noexcept;

    /** Calls visit (members) once per mapping group of the articulations, in the order of
    each group's first articulation; members ascend. An articulation with an empty key
    is a group of its own. */
    template <typename Visit>
    void forEachMappingGroup (const rapidjson::Value& articulations, Visit&& visit)
    {
        const auto count = articulations.Size();
        std::vector<MappingKeyView> keys;
        keys.reserve (count);
        for (const auto& articulation : articulations.GetArray())
            keys.push_back (mappingKeyViewOf (articulation));

        std::vector<unsigned char> visited (count, 0);
        std::vector<unsigned> members;

        for (unsigned i = 0; i < count; ++i)
        {
            if (visited[i] != 0)
                continue;

            members.clear();
            members.push_back (i);
            visited[i] = 1;

            if (! keys[i].isEmpty())
            {
                for (unsigned j = i + 1; j < count; ++j)
                {
                    if (visited[j] == 0 && keys[j] == keys[i])
                    {
                        members.push_back (j);
                        visited[j] = 1;
                    }
                }
            }

            visit (std::span<const unsigned> (members));
        }
    }

    /** kitdocument::savedControllerRanges over a span of member indices. */
    bool savedRanges (const rapidjson::Value& articulations, std::span<const unsigned> members, std::vector<CtrlRange>& ranges);

    /** kitdocument::controllerRangesForGroup over a span of member indices. */
    std::vector<CtrlRange> groupRanges (const rapidjson::Value& articulations, std::span<const unsigned> members);
} // namespace kitdocument::detail
