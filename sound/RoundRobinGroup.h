#pragma once

#include "sound/FatSample.h"

#include <memory>
#include <random>
#include <vector>

/** One round-robin group: hits of similar level that the module plays in turn, later
    one velocity layer of the exported sound. Held by unique pointer. */
class RoundRobinGroup
{
public:
    RoundRobinGroup();

    /** Appends a hit, taking its sample rate and raising the layer count. */
    void addMember (std::shared_ptr<FatSample> member);

    /** Removes the member at the index; an index outside the group is only logged. */
    void removeMember (int index);

    /** The hits of the group. */
    std::vector<std::shared_ptr<FatSample>> members;
    /** A second list of hits for the audio engine's playback; left empty here. */
    std::vector<std::shared_ptr<FatSample>> engineMembers;
    /** Lowest and highest member level in dB relative to the loudest hit of the sound. */
    float minDb = 0.0f;
    float maxDb = 0.0f;
    /** Playback state of the audio engine. */
    juce::Random random;
    std::mt19937 generator;
    int lastPlayed = -1;
    /** Sample rate of the members. */
    float sampleRate = 0.0f;
    /** The largest number of layers among the members. */
    std::size_t maxLayerCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundRobinGroup)
};
