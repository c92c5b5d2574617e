/*
 * Builds the pass-through effect with one stereo input and one stereo output, both enabled by
 * default, and accepts no other layout.
 */
#include "tools/testinstrument/TestEffectProcessor.h"

namespace kalvor::testinstrument
{
    TestEffectProcessor::TestEffectProcessor()
        : TestPluginProcessor (BusesProperties()
                                   .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool TestEffectProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        // A mono, surround or disabled main bus fails this comparison, so a host can only run it
        // as stereo in and stereo out.
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
               && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
} // namespace kalvor::testinstrument
