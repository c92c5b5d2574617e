/*
 * Builds the text of a kit file by appending to one string, instrument by instrument. Within each
 * instrument, the articulation's index picks one of three runs: shared mapping, unmapped group or
 * own mapping. rangeText turns a member's place in a run into an integer percentage range.
 */
#include "testsupport/KitFixtures.h"

#include <cstdio>

namespace kalvor::testsupport
{
    namespace
    {
        std::string rangeText (int member, int members)
        {
            // Integer division splits 0..100 into adjacent ranges: with 3 members, member 1 gets
            // [33, 66], and the last member always ends at 100.
            const int lower = member * 100 / members;
            const int upper = (member + 1) * 100 / members;
            return "[" + std::to_string (lower) + ", " + std::to_string (upper) + "]";
        }
    } // namespace

    std::string largeKitText (int instruments, int articulationsPerInstrument)
    {
        const int mappedGroup = articulationsPerInstrument / 2;
        // The unmapped group exists only when two articulations fit after the mapped half. With 5,
        // indices 0-1 are mapped, 2-3 grouped and 4 has its own mapping. With 1, mappedGroup is 0
        // and the end stays 0, so the only articulation gets its own mapping.
        const int unmappedGroupEnd = mappedGroup + 2 <= articulationsPerInstrument ? mappedGroup + 2 : mappedGroup;

        std::string text = "{\n    \"name\": \"Large Kit\",\n    \"instruments\": [";

        for (int i = 0; i < instruments; ++i)
        {
            char identity[40];
            // Both hex fields grow with i, so every instrument's identity differs.
            std::snprintf (identity, sizeof (identity), "%08x-5d1e-4c2b-9a7f-%012x", 0x1000 + i, 0xabc000 + i);
            const auto pad = std::to_string (i);

            text += i == 0 ? "\n" : ",\n";
            text += "        {\n            \"name\": \"Pad " + pad + "\",\n            \"studioId\": \"" + identity + "\",\n";
            text += "            \"image\": \"snare\",\n            \"articulations\": [";

            for (int j = 0; j < articulationsPerInstrument; ++j)
            {
                std::string mapping;
                std::string extra;

                if (j < mappedGroup)
                {
                    mapping = "pad" + pad + " hihat";
                    extra = ",\n                    \"ctrlRange\": " + rangeText (j, mappedGroup);
                }
                else if (j < unmappedGroupEnd)
                {
                    extra = ",\n                    \"mappingGroup\": \"group" + pad + "\",\n                    \"ctrlRange\": " + rangeText (j - mappedGroup, 2);
                }
                else
                {
                    mapping = "pad" + pad + " note" + std::to_string (j);
                }

                text += j == 0 ? "\n" : ",\n";
                text += "                {\n                    \"soundPath\": \"sounds/pad" + pad + "-" + std::to_string (j) + ".k-studio\",\n";
                text += "                    \"mapping\": \"" + mapping + "\",\n";
                text += "                    \"color\": \"ff3388ff\"" + extra + "\n                }";
            }

            text += "\n            ]\n        }";
        }

        text += "\n    ]\n}";
        return text;
    }
} // namespace kalvor::testsupport
