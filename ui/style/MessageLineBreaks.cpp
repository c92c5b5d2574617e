/*
 * Splits the text at each whitespace character into runs and keeps every whitespace character in
 * place. Each run goes to brokenRun, which cuts pieces off its front while the rest is still wider
 * than the limit. A piece ends after the last slash or backslash in the longest prefix that fits,
 * which a binary search over measured widths finds. A prefix with none is cut at that fitting
 * length.
 */
#include "ui/style/MessageLineBreaks.h"

namespace messagelines
{
    namespace
    {
        /** How many characters from the run's start fit within `widest`: at least one, so
            that every piece makes progress. */
        int charactersThatFit (const juce::String& run, const juce::Font& font, float widest)
        {
            // Invariant: the first `fitting` characters fit (or fitting is 1), and the first
            // `tooMany` do not. brokenRun only calls this for a run wider than `widest`, so the
            // whole run starts as too many. For a 10-character run the first middle tried is 5.
            int fitting = 1;
            int tooMany = run.length();

            while (tooMany - fitting > 1)
            {
                const auto middle = (fitting + tooMany) / 2;
                if (font.getStringWidthFloat (run.substring (0, middle)) <= widest)
                    fitting = middle;
                else
                    tooMany = middle;
            }

            return fitting;
        }

        juce::String brokenRun (juce::String run, const juce::Font& font, float widest)
        {
            juce::String pieces;

            // Each pass removes at least one character, so the loop ends; a single character wider
            // than `widest` becomes a piece of its own.
            while (font.getStringWidthFloat (run) > widest)
            {
                const auto fitting = charactersThatFit (run, font, widest);
                const auto separator = juce::jmax (run.substring (0, fitting).lastIndexOfChar ('/'),
                                                   run.substring (0, fitting).lastIndexOfChar ('\\'));
                // A separator at index 0 would leave a one-character piece, so the fitting length
                // is used instead. For "C:/dir/longname" with 9 characters fitting, the prefix
                // "C:/dir/lo" has its last "/" at 6, so the piece is "C:/dir/" (7 characters).
                const auto length = separator > 0 ? separator + 1 : fitting;

                pieces << run.substring (0, length) << "\n";
                run = run.substring (length);
            }

            return pieces + run;
        }
    } // namespace

    juce::String breakLongRuns (const juce::String& text, const juce::Font& font, float widest)
    {
        juce::String result;
        juce::String run;

        for (auto character = text.getCharPointer(); ! character.isEmpty(); ++character)
        {
            if (juce::CharacterFunctions::isWhitespace (*character))
            {
                result << brokenRun (run, font, widest) << juce::String::charToString (*character);
                run.clear();
            }
            else
            {
                run << juce::String::charToString (*character);
            }
        }

        // The run after the last whitespace, or the whole text when it has none.
        return result + brokenRun (run, font, widest);
    }
} // namespace messagelines
