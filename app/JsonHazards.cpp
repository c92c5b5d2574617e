#include "app/JsonHazards.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace kalvor::studio
{
    namespace
    {
        bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }

        // The bytes at which the scan has something to do outside strings and comments.
        constexpr auto decides = []
        {
            std::array<bool, 256> table {};
            for (const char c : std::string_view ("\"'/[]{}-0123456789"))
                table[static_cast<unsigned char> (c)] = true;
            return table;
        }();

        bool isNumberPart (unsigned char c) { return isDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

        // Wider than JSON's own set on purpose: see the minus sign below.
        bool isBlankOrNonAscii (unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f) || c >= 0x80; }

        /** True when the digits (no sign) make a number above the largest signed 64-bit
            integer, 9223372036854775807. */
        bool exceedsInt64 (std::string_view digits)
        {
            constexpr std::string_view largest = "9223372036854775807";

            const auto firstSignificant = digits.find_first_not_of ('0');
            if (firstSignificant == std::string_view::npos)
                return false;

            digits.remove_prefix (firstSignificant);
            return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
        }

        class Scanner
        {
        public:
            Scanner (std::string_view textToScan, const JsonHazardLimits& limitsToApply, std::vector<std::size_t>* wideIntegerEndsToCollect = nullptr)
                : text (textToScan), limits (limitsToApply), wideIntegerEnds (wideIntegerEndsToCollect)
            {
            }

            std::string run()
            {
                while (position < text.size())
                {
                    // Blanks, letters, colons and commas decide nothing: pass them in one go.
                    while (position < text.size() && ! decides[static_cast<unsigned char> (text[position])])
                        ++position;

                    if (position >= text.size())
                        break;

                    const auto c = static_cast<unsigned char> (text[position]);

                    if (c == '"' || c == '\'')
                        skipString (c);
                    else if (c == '/' && position + 1 < text.size() && (text[position + 1] == '*' || text[position + 1] == '/'))
                        skipComment();
                    else if (c == '[' || c == '{')
                    {
                        if (++depth > limits.maxDepth)
                            return "is nested deeper than " + std::to_string (limits.maxDepth) + " levels";
                        ++position;
                    }
                    else if (c == ']' || c == '}')
                    {
                        depth = std::max (0, depth - 1);
                        ++position;
                    }
                    else if (c == '-' || isDigit (c))
                    {
                        if (! scanNumber())
                            return "holds an integer that does not fit 64 bits";
                    }
                    else
                    {
                        ++position;
                    }
                }

                return {};
            }

        private:
            // A backslash takes the next byte with it, as in both parsers; the string ends
            // at its own quote character. An unterminated string runs to the end.
            void skipString (unsigned char quote)
            {
                ++position;

                while (position < text.size())
                {
                    // Straight to the closing quote unless a backslash comes first.
                    const auto* start = text.data() + position;
                    const auto rest = text.size() - position;
                    const auto* closing = static_cast<const char*> (std::memchr (start, quote, rest));
                    const auto span = closing != nullptr ? static_cast<std::size_t> (closing - start) : rest;
                    const auto* backslash = static_cast<const char*> (std::memchr (start, '\\', span));

                    if (backslash == nullptr)
                    {
                        position = closing != nullptr ? position + span + 1 : text.size();
                        return;
                    }

                    position += static_cast<std::size_t> (backslash - start) + 2;
                }
            }

            // RapidJSON's comments: "//" to the end of the line, "/*" to the next "*/".
            void skipComment()
            {
                if (text[position + 1] == '/')
                {
                    const auto end = text.find ('\n', position + 2);
                    position = end == std::string_view::npos ? text.size() : end + 1;
                    return;
                }

                const auto end = text.find ("*/", position + 2);
                position = end == std::string_view::npos ? text.size() : end + 2;
            }

            // A number token. juce::JSON reads the character after a minus sign (and any
            // blanks) as a digit whatever it is, even a bracket, so that character is taken
            // here too: counting a bracket there as nesting could be fooled by "[-]," runs
            // into passing deep nesting. Where RapidJSON would see the bracket instead, it
            // has already refused the minus sign.
            bool scanNumber()
            {
                if (text[position] == '-')
                {
                    ++position;
                    while (position < text.size() && isBlankOrNonAscii (static_cast<unsigned char> (text[position])))
                        ++position;

                    if (position >= text.size())
                        return true;

                    if (! isDigit (static_cast<unsigned char> (text[position])))
                        ++position;
                }

                const auto digitsStart = position;
                while (position < text.size() && isDigit (static_cast<unsigned char> (text[position])))
                    ++position;

                const auto digits = text.substr (digitsStart, position - digitsStart);
                const bool integer = position >= text.size() || ! isNumberPart (static_cast<unsigned char> (text[position]));

                while (position < text.size() && isNumberPart (static_cast<unsigned char> (text[position])))
                    ++position;

                const bool wide = integer && exceedsInt64 (digits);

                if (wide && wideIntegerEnds != nullptr)
                    wideIntegerEnds->push_back (digitsStart + digits.size());

                return ! (wide && limits.refuseWideIntegers);
            }

            const std::string_view text;
            const JsonHazardLimits& limits;
            std::vector<std::size_t>* const wideIntegerEnds;
            std::size_t position = 0;
            int depth = 0;
        };
    } // namespace

    std::string findJsonHazard (std::string_view text, const JsonHazardLimits& limits)
    {
        return Scanner (text, limits).run();
    }

    std::vector<std::size_t> findWideIntegerEnds (std::string_view text)
    {
        const JsonHazardLimits noLimits { .maxDepth = std::numeric_limits<int>::max(), .refuseWideIntegers = false };
        std::vector<std::size_t> ends;
        Scanner (text, noLimits, &ends).run();
        return ends;
    }
} // namespace kalvor::studio
