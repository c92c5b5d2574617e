/*
 * Checks mixerInputNumber: each of the 23 names yields its 1-based position, and any text that is
 * not exactly a listed name (other case, trailing space, empty, prefix, extra digit) yields 0.
 */
#include "app/MixerInputs.h"

#include <gtest/gtest.h>

TEST (MixerInputs, EveryNameFindsItsOneBasedNumber)
{
    ASSERT_EQ (mixerInputNames.size(), 23u);

    for (std::size_t i = 0; i < mixerInputNames.size(); ++i)
        EXPECT_EQ (mixerInputNumber (mixerInputNames[i]), static_cast<int> (i) + 1) << mixerInputNames[i];

    EXPECT_EQ (mixerInputNumber ("kick-in"), 1);
    EXPECT_EQ (mixerInputNumber ("cymbals-hihat"), 17);
    EXPECT_EQ (mixerInputNumber ("room-cymbals"), 23);
}

TEST (MixerInputs, OnlyExactNamesMatch)
{
    for (const char* name : { "KICK-IN", "kick-in ", "", "kick", "room-cymbals2" })
        EXPECT_EQ (mixerInputNumber (name), 0) << '"' << name << '"';
}
