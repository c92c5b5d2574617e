#include "sound/DrumSound.h"

#include <algorithm>
#include <chrono>
#include <cmath>

DrumSound::DrumSound()
    : createdAt (std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count())
{
}

bool DrumSound::appliesToNote (int midiNoteNumber)
{
    return std::find (notes.begin(), notes.end(), midiNoteNumber) != notes.end();
}

bool DrumSound::appliesToChannel (int)
{
    return true;
}

void* DrumSound::getAttachment() const
{
    return attachment;
}

void DrumSound::sortLayers()
{
    if (layers.empty())
        return;

    const auto centre = [] (const RoundRobinGroup& group)
    {
        return std::abs ((group.maxDb - group.minDb) / 2.0f) + group.minDb;
    };

    std::stable_sort (layers.begin(), layers.end(), [&] (const auto& a, const auto& b)
                      { return centre (*a) < centre (*b); });

    // Every range starts where the quieter one ended, all relative to the loudest group,
    // so any velocity between -100 dB and the top finds a layer.
    const auto top = layers.back()->maxDb;
    auto floor = -100.0f;

    for (auto& layer : layers)
    {
        layer->minDb = floor;
        layer->maxDb = layer->maxDb - top + 0.01f;
        floor = layer->maxDb - 0.01f;
    }
}
