/*
 * Splits names into runs of digits and non-digits, then orders or tells files apart by their
 * numbers alone, pairing tokens by position. Non-digit text is skipped when ordering and kept as
 * the prefix when naming the difference.
 */
#include "sound/FileNameOrder.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace
{
    bool isNumeric (const std::string& token)
    {
        // Runs are maximal, so a token whose first character is a digit holds only digits and
        // never a sign.
        return ! token.empty() && token.front() >= '0' && token.front() <= '9';
    }

    long long valueOf (const std::string& token)
    {
        try
        {
            return std::stoll (token, nullptr, 10);
        }
        catch (const std::out_of_range&)
        {
            throw std::out_of_range ("stoll argument out of range");
        }
    }

    /** True when two numeric tokens tell their files apart: other values, or the same
    value written with a different number of digits. */
    bool numbersDiffer (const std::string& a, const std::string& b)
    {
        // Kick_1 and Kick_01 differ by length alone: the value is 1 both times, written with one
        // and with two digits.
        return valueOf (a) != valueOf (b) || a.size() != b.size();
    }

    juce::File localFileOf (const juce::URL& url)
    {
        return url.getLocalFile();
    }
} // namespace

std::vector<std::string> splitDigitRuns (const juce::String& text)
{
    static const std::regex runs ("(\\D+|\\d+)", std::regex::ECMAScript);

    const auto narrow = text.toStdString();
    std::vector<std::string> tokens;

    for (auto it = std::sregex_iterator (narrow.begin(), narrow.end(), runs); it != std::sregex_iterator(); ++it)
        tokens.push_back (it->str());

    return tokens;
}

int naturalCompare (const juce::URL& first, const juce::URL& second)
{
    const auto a = splitDigitRuns (localFileOf (first).getFullPathName());
    const auto b = splitDigitRuns (localFileOf (second).getFullPathName());
    const auto common = std::min (a.size(), b.size());

    for (std::size_t i = 0; i < common; ++i)
    {
        // A pair where either side is text is skipped, so the names' non-digit text never decides
        // the order.
        if (! isNumeric (a[i]) || ! isNumeric (b[i]))
            continue;

        const auto valueA = valueOf (a[i]);
        const auto valueB = valueOf (b[i]);

        if (valueA != valueB)
            return valueA < valueB ? -1 : 1;

        if (a[i].size() != b[i].size())
            return a[i].size() < b[i].size() ? -1 : 1;
    }

    // With every paired number equal, fewer tokens come first: take2.wav splits into 3 tokens and
    // take2_1.wav into 5, so take2.wav sorts earlier.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;

    return 0;
}

std::pair<FileNameParts, FileNameParts> fileNameDifference (const juce::URL& first, const juce::URL& second)
{
    const auto p = splitDigitRuns (localFileOf (first).getFileName());
    const auto q = splitDigitRuns (localFileOf (second).getFileName());
    const auto common = std::min (p.size(), q.size());

    std::pair<FileNameParts, FileNameParts> parts;

    for (std::size_t i = 0; i < common; ++i)
    {
        if (isNumeric (p[i]) && isNumeric (q[i]) && numbersDiffer (p[i], q[i]))
        {
            parts.first.number = p[i];
            parts.second.number = q[i];
            return parts;
        }

        // Each prefix gathers its own name's tokens, so Kick_1.wav and Snare_2.wav give Kick_ with
        // 1 and Snare_ with 2.
        parts.first.prefix += p[i];
        parts.second.prefix += q[i];
    }

    return parts;
}
