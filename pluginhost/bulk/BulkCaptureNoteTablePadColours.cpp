// Every pad of the bulk table gets a stable colour, drawn as a strip at the left of its
// rows and group header, so that rows that land in one pad are seen together.

#include "pluginhost/bulk/BulkCaptureNoteTable.h"

#include "ui/style/StudioColours.h"

#include <cmath>
#include <limits>

namespace kalvor::pluginhost
{
    namespace
    {
        // Returns a 0..1 brightness from the squared channels weighted 0.241, 0.691 and 0.068.
        // Pure white gives sqrt(1.0) = 1.0, while pure blue gives sqrt(0.068) ≈ 0.26, so the pad
        // colour search skips pure blue as too dark.
        float perceivedBrightness (juce::Colour colour)
        {
            const auto r = colour.getFloatRed();
            const auto g = colour.getFloatGreen();
            const auto b = colour.getFloatBlue();
            return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
        }

        // Uses exact equality against every colour already handed out, as a linear scan over the
        // map's values.
        bool isUsed (const std::map<juce::String, juce::Colour>& used, juce::Colour colour)
        {
            return std::any_of (used.begin(), used.end(), [colour] (const auto& entry)
                                { return entry.second == colour; });
        }
    } // namespace

    // Gathers each distinct non-empty pad key in instrument order. Rows whose key is empty get no
    // colour and fall back to the outline colour in paintPadStrip.
    void BulkCaptureNoteTable::refreshPadColours()
    {
        juce::StringArray keys;

        for (const auto& instrument : instruments)
            if (const auto key = padKey (instrument); key.isNotEmpty())
                keys.addIfNotAlreadyThere (key);

        // A pad keeps its colour while some row lands in it; a freed colour goes to the next new pad.
        for (auto entry = padColours.begin(); entry != padColours.end();)
            entry = keys.contains (entry->first) ? std::next (entry) : padColours.erase (entry);

        // Runs after the removal above so freed colours can be picked again. New keys are coloured
        // in order of first appearance, and each pick sees the colours given out earlier in this
        // loop.
        for (const auto& key : keys)
            if (padColours.find (key) == padColours.end())
                padColours[key] = pickPadColour (padColours);

        // Repaints the content so every row's strip shows its new colour.
        content.repaint();
    }

    // Hands out the first unused palette colour in palette order. Only when the whole palette is
    // taken does it search a grid of hues, saturations and brightnesses for the colour farthest
    // from those in use.
    juce::Colour BulkCaptureNoteTable::pickPadColour (const std::map<juce::String, juce::Colour>& used)
    {
        for (const auto& colour : StudioColours::palette)
            if (! isUsed (used, colour))
                return colour;

        constexpr float saturations[] = { 0.0f, 0.35f, 0.65f, 0.95f };
        constexpr float brightnesses[] = { 0.65f, 0.85f, 1.0f };

        // Each pass splits the hue circle into steps slices: 24, then 48, 96 and so on. With 4
        // saturations and 3 brightnesses, the first pass tries 288 candidates. A finer pass runs
        // only when no candidate of the coarser one is bright enough and unused.
        for (int steps = 24;; steps *= 2)
        {
            std::optional<juce::Colour> best;
            auto bestScore = 0.0f;

            for (int i = 0; i < steps; ++i)
            {
                for (const auto saturation : saturations)
                {
                    for (const auto brightness : brightnesses)
                    {
                        const juce::Colour candidate ((float) i / (float) steps, saturation, brightness, 1.0f);

                        // Dark colours disappear against the table.
                        if (perceivedBrightness (candidate) < 0.5f || isUsed (used, candidate))
                            continue;

                        // A candidate's score is its distance to the nearest used colour.
                        // bestScore starts at 0, so it must be strictly farther than 0, and the
                        // strict comparison keeps the earliest candidate, the lowest hue, among
                        // ties.
                        auto score = std::numeric_limits<float>::max();

                        for (const auto& entry : used)
                            score = std::min (score, colourDistance (candidate, entry.second));

                        if (score > bestScore)
                        {
                            best = candidate;
                            bestScore = score;
                        }
                    }
                }
            }

            if (best.has_value())
                return *best;
        }
    }

    // Gives a squared RGB distance whose red and blue weights shift with the mean red. For black
    // against white, meanRed is 0.5 and each difference is 1, so the result is 2.5 + 4 + 2.5 = 9.
    float BulkCaptureNoteTable::colourDistance (juce::Colour a, juce::Colour b)
    {
        const auto meanRed = (a.getFloatRed() + b.getFloatRed()) / 2.0f;
        const auto dr = a.getFloatRed() - b.getFloatRed();
        const auto dg = a.getFloatGreen() - b.getFloatGreen();
        const auto db = a.getFloatBlue() - b.getFloatBlue();
        return (meanRed + 2.0f) * dr * dr + 4.0f * dg * dg + (3.0f - meanRed) * db * db;
    }

    // Draws a 2-pixel strip at x = 1, inset 6 pixels at top and bottom. A 30-pixel row gets an
    // 18-pixel strip. It draws nothing for an index outside the instruments or a row 12 pixels
    // tall or less.
    void BulkCaptureNoteTable::paintPadStrip (juce::Graphics& g, juce::Rectangle<int> bounds, int row) const
    {
        if (row < 0 || row >= (int) instruments.size() || bounds.getHeight() - 12 <= 0)
            return;

        const auto found = padColours.find (padKey (instruments[(size_t) row]));
        g.setColour (found != padColours.end() ? found->second : StudioColours::outline);
        g.fillRect (1, bounds.getY() + 6, 2, bounds.getHeight() - 12);
    }
} // namespace kalvor::pluginhost
