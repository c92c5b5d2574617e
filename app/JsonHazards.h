#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::studio
{
    /** What findJsonHazard refuses. */
    struct JsonHazardLimits
    {
        /** The deepest nesting of arrays and objects accepted; the root array or object
            is level 1. Documents of the studio and the module's replies stay below ten. */
        int maxDepth = 128;

        /** Refuse an integer (a number without fraction or exponent) whose magnitude does
            not fit a signed 64-bit integer. juce::JSON reads such a number as a small,
            wrong one; RapidJSON reads it as a double, so its readers leave this off. */
        bool refuseWideIntegers = true;
    };

    /** Looks at JSON text, before it is parsed, for what would make a parser fail badly
        instead of refusing the text: nesting deeper than the limit (the recursive parsers
        and writers use one stack frame per level, so a few hundred thousand "[" overflow
        the stack), and integers too wide for 64 bits. Returns the reason as the rest of a
        sentence about the text ("is nested deeper than 128 levels"), empty when neither
        is found.

        One pass over the bytes, without allocating. It follows strings (double- and
        single-quoted, with backslash escapes) and comments (line and block) the way the
        parsers do, so brackets and digits inside them do not count. It does not check
        the syntax: text that it passes may still fail to parse, and text that a parser
        would refuse for another reason may be refused here first. Wherever this scan and
        a parser could see the text differently, the parser has already stopped at a
        syntax error, so the scan never passes a text that a parser would read deeper or
        wider than the limits.
    */
    std::string findJsonHazard (std::string_view text, const JsonHazardLimits& limits = {});

    /** Where the text holds integers too wide for 64 bits, read as findJsonHazard reads
        them (strings and comments skipped, nesting not limited): the offset just past the
        last digit of each, in text order. For readers that judge such a number themselves
        instead of refusing the whole text. */
    std::vector<std::size_t> findWideIntegerEnds (std::string_view text);
} // namespace kalvor::studio
