#pragma once

#include "sound/KalvorSynthesiserSound.h"
#include "sound/RoundRobinGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** An exported sound as the module plays it: its round-robin groups as velocity layers,
    ordered by level, whose dB ranges follow one another without gaps. Built by
    DrumImporter::makeDrumSound during an export, which writes it into the ".preset.json";
    the studio itself never plays one. Besides its layers and notes it carries the engine's
    playback settings, which the studio only gives their defaults: the preset takes its
    settings from the importer, not from here, and the voice kind that plays the sound
    gives them their meaning. */
class DrumSound final : public KalvorSynthesiserSound
{
public:
    DrumSound();

    /** True when the note is one of `notes`. */
    bool appliesToNote (int midiNoteNumber) override;

    /** Every channel. */
    bool appliesToChannel (int midiChannel) override;

    /** `attachment`. */
    void* getAttachment() const override;

    /** Orders the layers by the centre of their ranges, quietest first, and makes the
        ranges contiguous from -100 dB up to +0.01 dB, relative to the loudest layer, each
        overlapping the next by 0.01 dB. */
    void sortLayers();

    // The fields in the engine's order; the unnamed ones are playback settings.
    std::int32_t playbackSetting1 = 0;
    float playbackSetting2 = 0.2f;
    bool playbackFlag1 = false;
    bool playbackFlag2 = true;
    /** Steady-clock time of construction, in nanoseconds. */
    std::int64_t createdAt = 0;
    std::int64_t playbackSetting3 = 0;
    /** The round-robin groups, ascending by dB range after sortLayers. */
    std::vector<std::unique_ptr<RoundRobinGroup>> layers;
    std::vector<std::unique_ptr<RoundRobinGroup>> secondLayers;
    /** One flag per track, all false. */
    std::vector<bool> layerFlags;
    std::vector<int> playbackList1;
    std::string playbackText1;
    std::string playbackText2;
    /** The MIDI notes the sound answers to. */
    std::vector<int> notes;
    std::array<float, 16> engineValues {};
    std::int32_t playbackSetting4 = 0;
    float playbackSetting5 = 1.0f;
    std::int32_t playbackSetting6 = 0;
    bool playbackFlag3 = true;
    std::int32_t playbackSetting7 = 0;
    /** What the engine attached; nothing here sets it. */
    void* attachment = nullptr;
    /** The number of tracks (layers of every hit). */
    std::size_t layerCount = 0;
    std::vector<int> playbackList2;
    std::vector<int> playbackList3;
    bool playbackFlag4 = false;
    std::int32_t playbackSetting8 = 10;
    std::int32_t playbackSetting9 = 0;
    std::int16_t playbackSetting10 = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSound)
};
