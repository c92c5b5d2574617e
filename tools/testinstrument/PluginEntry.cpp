// The plug-in object each bundle makes; which one is set by the bundle's build.

#if KALVOR_TEST_PLUGIN_IS_EFFECT
    #include "tools/testinstrument/TestEffectProcessor.h"
#else
    #include "tools/testinstrument/TestInstrumentProcessor.h"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
#if KALVOR_TEST_PLUGIN_IS_EFFECT
    return new kalvor::testinstrument::TestEffectProcessor();
#else
    return new kalvor::testinstrument::TestInstrumentProcessor (KALVOR_TEST_PLUGIN_HAS_EDITOR != 0);
#endif
}
