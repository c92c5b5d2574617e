#pragma once

#include "sound/KalvorSynthesiserSound.h"
#include "sound/RoundRobinGroup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** An exported sound as the module plays it: its round-robin groups as velocity layers,
    ordered by level, whose dB ranges follow one another without gaps. Built by
    DrumImporter::makeDrumSound during an export, which writes it into the ".preset.json";
    the studio itself never plays one. The synthesiser's own playback settings are added
    with the synthesiser: the preset takes its settings from the importer, not from here. */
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

    /** Steady-clock time of construction, in nanoseconds. */
    std::int64_t createdAt = 0;
    /** The round-robin groups, ascending by dB range after sortLayers. */
    std::vector<std::unique_ptr<RoundRobinGroup>> layers;
    /** One flag per track, all false. */
    std::vector<bool> layerFlags;
    /** The MIDI notes the sound answers to. */
    std::vector<int> notes;
    /** What the engine attached; nothing here sets it. */
    void* attachment = nullptr;
    /** The number of tracks (layers of every hit). */
    std::size_t layerCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSound)
};
