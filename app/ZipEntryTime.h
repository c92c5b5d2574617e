#pragma once

#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** The time to hand juce::ZipFile::Builder for an entry that should carry the given
        time. The builder stores the seconds in the ZIP's two-second field without halving
        them, so entries would come out up to a minute late (and past hh:59:32 in an hour
        that does not exist). Handing it the same minute with half the seconds stores the
        given time as a ZIP holds it, rounded down to an even second; readers, JUCE's own
        included, then show the right time. */
    inline juce::Time zipEntryTime (juce::Time time)
    {
        const auto seconds = time.getSeconds();
        return time - juce::RelativeTime::seconds (seconds - seconds / 2);
    }
} // namespace kalvor::studio
