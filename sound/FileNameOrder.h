#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

/** How the files of an individual-WAV track are put in order and told apart by name.

    A name is split into runs of digits and of other characters; numbers compare by value
    (and, for equal values, the shorter text first), other text never decides. So
    take2.wav comes before take10.wav, and kick1.wav and snare1.wav are not told apart.
*/

/** The maximal runs of decimal digits and of non-digits of the text, in order. */
std::vector<std::string> splitDigitRuns (const juce::String& text);

/** Compares the full paths of two local files by their numbers: negative when the first
    comes first, positive when the second does, 0 when they are not told apart.
    Throws std::out_of_range for a number beyond the range of a 64-bit integer. */
int naturalCompare (const juce::URL& first, const juce::URL& second);

/** The part of a file name before the number that tells it from a neighbour, and that
    number as written. */
struct FileNameParts
{
    std::string prefix;
    std::string number;
};

/** The name parts of two neighbouring files, from their file names (with extension):
    the text up to the first number that differs (by value or by its written length),
    and that number. When no number differs both numbers are empty and each prefix holds
    the tokens the two names have in count. Kick_01.wav and Kick_02.wav give Kick_ with
    01 and 02. Throws std::out_of_range for a number beyond a 64-bit integer. */
std::pair<FileNameParts, FileNameParts> fileNameDifference (const juce::URL& first, const juce::URL& second);
