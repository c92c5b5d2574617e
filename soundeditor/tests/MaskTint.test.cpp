/*
 * Checks masktint::tintRow against a scalar reference for every red and green coverage pair a mask
 * pixel can hold, under four colour pairs. Each output pixel's alpha is min(red + green, 255), and
 * each colour channel is (a x red + b x green + 127) / 255 capped at that alpha, where a and b are
 * the two colours' values for that channel.
 */
#include "soundeditor/MaskTint.h"

#include <gtest/gtest.h>
#include <vector>

TEST (MaskTint, EveryMaskPixelGetsTheCoverageWeightedColours)
{
    // Every red and green the mask can hold (their sum is at most 256), in rows long
    // enough for the runs of eight pixels and a ragged end, with empty runs between.
    std::vector<juce::uint32> mask;
    for (juce::uint32 red = 0; red < 256; ++red)
        for (juce::uint32 green = 0; red + green <= 256 && green < 256; ++green)
        {
            mask.push_back ((std::min (red + green, 255u) << 24) | (red << 16) | (green << 8));
            if ((red + green) % 7 == 0)
                mask.insert (mask.end(), 9, 0u);
        }

    for (const auto& [channel0, channel1] : { std::pair { juce::Colour (0xfff4f4f4), juce::Colour (0xff949ca8) },
                                              std::pair { juce::Colour (0xffb9c1cc), juce::Colour (0xff78818d) },
                                              std::pair { juce::Colour (0xff000000), juce::Colour (0xffffffff) },
                                              std::pair { juce::Colour (0xff123456), juce::Colour (0xfffedcba) } })
    {
        // Filled with a sentinel and given a count three short of the row, so the last three
        // pixels show tintRow writes nothing past its count.
        std::vector<juce::uint32> tinted (mask.size(), 0xdeadbeefu);
        masktint::tintRow (mask.data(), tinted.data(), static_cast<int> (mask.size()) - 3, channel0, channel1);

        for (size_t i = 0; i + 3 < mask.size(); ++i)
        {
            const auto red = (mask[i] >> 16) & 0xffu, green = (mask[i] >> 8) & 0xffu;
            const auto alpha = std::min (red + green, 255u);
            // Red 200 and green 56 give alpha 255, and two 255 channels give (65280 + 127) / 255 =
            // 256, capped to 255.
            const auto mix = [&] (juce::uint8 a, juce::uint8 b)
            { return std::min ((a * red + b * green + 127u) / 255u, alpha); };
            const auto expected = (alpha << 24) | (mix (channel0.getRed(), channel1.getRed()) << 16)
                                  | (mix (channel0.getGreen(), channel1.getGreen()) << 8) | mix (channel0.getBlue(), channel1.getBlue());
            ASSERT_EQ (tinted[i], expected) << "red " << red << " green " << green;
        }

        for (size_t i = mask.size() - 3; i < mask.size(); ++i)
            EXPECT_EQ (tinted[i], 0xdeadbeefu); // nothing past the row
    }
}
