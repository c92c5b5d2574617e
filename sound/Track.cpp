/*
 * Derives and edits a track's chops. makeChops turns cut positions into trimmed spans with
 * reference levels, reusing each chop's cached tail scan, and alignChops moves individual-file
 * hits into shared slots of a new buffer. Both build a new map of fresh chop copies and assign it
 * into the shared chop map only at the end, so a throw part-way leaves the old chops; the editing
 * methods find a chop by its start and may tell the delegate.
 */
#include "sound/Track.h"

#include "app/Logging.h"
#include "sound/RmsMeasurement.h"
#include "sound/TailTrimmer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    /** The gap left before the next cut of a long WAV, so a chop does not run into the
    next hit's attack. */
    constexpr double gapBeforeNextCutSeconds = 0.035;

    int roundToSamples (double value)
    {
        const auto rounded = std::nearbyint (value); // halves to even
        return static_cast<int> (std::clamp (rounded, 0.0, static_cast<double> (std::numeric_limits<int>::max())));
    }

    // Neither weak pointer ordering before the other means they share one owner; an expired
    // pointer never matches, so a scan made for a destroyed buffer is never reused. Floats are
    // compared exactly.
    bool sameScan (const Track::ScanCache& a, const Track::ScanCache& b)
    {
        return ! a.buffer.owner_before (b.buffer) && ! b.buffer.owner_before (a.buffer) && ! a.buffer.expired()
               && a.start == b.start && a.boundEnd == b.boundEnd && a.threshold == b.threshold
               && a.releaseCoefficient == b.releaseCoefficient && a.holdSamples == b.holdSamples;
    }

    float peakDbOfRange (const juce::AudioBuffer<float>& audio, int start, int end)
    {
        const auto peak = audio.getMagnitude (start, end - start);
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
    }
} // namespace

Track::Track()
{
    formatManager.registerBasicFormats();
}

Track::Chop* Track::findChop (int position) const
{
    const auto found = chops->find (position);
    return found != chops->end() ? found->second.get() : nullptr;
}

void Track::makeChops (int trackPosition, float silenceDb, double maxChopLengthSeconds, std::map<int, float>& referenceLevels)
{
    // The reference track starts the level map afresh, so it must be rebuilt before the other
    // tracks, which only look up its entries.
    const bool isReference = trackPosition == referenceTrackIndex;

    if (isReference)
        referenceLevels.clear();

    const auto rate = sampleRate;
    // At 48000 Hz the 35 ms gap is 1680 samples.
    const auto gap = roundToSamples (rate * gapBeforeNextCutSeconds);
    // At 48000 Hz a 2 s limit is 96000 samples; 0 or a negative value leaves the length unbounded.
    const auto maxLength = maxChopLengthSeconds > 0.0 ? std::max (1, roundToSamples (maxChopLengthSeconds * rate))
                                                      : std::numeric_limits<int>::max();
    const TailTrimmer trimmer (rate, silenceDb);
    const auto numSamples = buffer != nullptr ? buffer->getNumSamples() : 0;

    ChopMap rebuilt;
    int hitIndex = 0;

    for (auto it = chops->begin(); it != chops->end(); ++it)
    {
        const auto& old = *it->second;
        // Individual-file tracks match hits across tracks by their order and long-WAV tracks by
        // cut position, so the reference map's keys depend on the mode.
        const auto key = individualWavs ? hitIndex++ : old.start;
        const auto start = old.start;

        if (start < 0 || start >= numSamples)
            throw std::runtime_error (fmt::format ("Cut {} is outside the audio buffer", start));

        int end = numSamples;

        if (individualWavs)
        {
            end = std::min (numSamples, old.end);
        }
        else if (const auto next = std::next (it); next != chops->end())
        {
            const auto nextStart = next->second->start;
            // The gap is left only when the span stays non-empty: start 1000, next cut 2000 and
            // gap 1680 give 320, so the chop runs to 2000.
            end = std::min (numSamples, nextStart - gap > start ? nextStart - gap : nextStart);
        }

        // Written as start plus the smaller length so that an unbounded maxLength does not
        // overflow the sum.
        end = start + std::min (maxLength, end - start);

        // Only individual files can reach this, when a file's recorded end is not past its start.
        if (end <= start)
            throw std::runtime_error (fmt::format ("Cut {} has no audio before its end", start));

        // The tail search reads the whole hit; most rebuilds (a cut toggled elsewhere, a
        // setting of the grouping) leave the hit as it was, so its last result stands.
        ScanCache scan;
        scan.buffer = buffer;
        scan.start = start;
        scan.boundEnd = end;
        scan.threshold = trimmer.threshold;
        scan.releaseCoefficient = trimmer.releaseCoefficient;
        scan.holdSamples = trimmer.holdSamples;

        // A match keeps both the found end and any peak already measured.
        if (const auto& cached = old.scanCache; cached && sameScan (*cached, scan))
        {
            scan.end = cached->end;
            scan.peakDb = cached->peakDb;
        }
        else
        {
            // When no tail is found within the bound, the bound itself is the end.
            scan.end = trimmer.findTailEnd (*buffer, start, end).value_or (end);
        }

        end = scan.end;

        if (isReference)
        {
            if (! scan.peakDb)
                scan.peakDb = peakDbOfRange (*buffer, start, end);

            referenceLevels[key] = *scan.peakDb;
        }

        // For the other tracks a missing key means the reference track has fewer hits or different
        // cut positions.
        const auto level = referenceLevels.find (key);

        if (level == referenceLevels.end())
            throw std::runtime_error (fmt::format ("Cut {} has no matching hit in the reference track", start));

        // The copy keeps the user's flags, shift, names and RMS cache; chopRmsDb rechecks that
        // cache against the new span.
        auto chop = std::make_shared<Chop> (old);

        // An individual file's end stays the file's end, so the next rebuild bounds it by the
        // whole file, not by this trimmed end.
        if (! individualWavs)
            chop->end = end;

        chop->length = end - start;
        chop->level = level->second;
        chop->scanCache = std::move (scan);
        rebuilt[start] = std::move (chop);
    }

    *chops = std::move (rebuilt);
}

void Track::alignChops (const std::vector<int>& slotLengths)
{
    if (chops->empty())
        return;

    // Each chop takes the slot of its own order; slots past the last chop only add silence at the
    // end.
    if (chops->size() > slotLengths.size())
        throw std::logic_error ("A track has more chops than there are slots");

    const auto numChannels = buffer != nullptr ? buffer->getNumChannels() : 0;
    juce::int64 total = 0;

    for (const auto slot : slotLengths)
        total += slot;

    auto aligned = std::make_shared<juce::AudioBuffer<float>> (numChannels, static_cast<int> (total));
    aligned->clear();

    const bool sourceIsSilent = buffer == nullptr || buffer->hasBeenCleared();
    ChopMap moved;
    int offset = 0;
    int previousStart = 0;
    std::size_t index = 0;

    for (const auto& [position, chop] : *chops)
    {
        // Each chop moves by the previous slot's length minus the gap between the two source
        // starts: hits at 0 and 1000 with a 1500-sample first slot shift the second by 500.
        if (index > 0)
            offset += slotLengths[index - 1] - (chop->start - previousStart);

        previousStart = chop->start;
        const auto spanLength = chop->end - chop->start;

        if (spanLength > 0 && ! sourceIsSilent)
            for (int channel = 0; channel < numChannels; ++channel)
                aligned->copyFrom (channel, chop->start + offset, *buffer, channel, chop->start, spanLength);

        auto copy = std::make_shared<Chop> (*chop);
        copy->start += offset;
        copy->end += offset;

        // The RMS cache moves with the chop so its start check still matches; the scan cache still
        // names the old buffer, so the next makeChops rescans.
        if (copy->rmsCache)
            copy->rmsCache->start += offset;

        moved[copy->start] = std::move (copy);
        ++index;
    }

    buffer = std::move (aligned);
    *chops = std::move (moved);
}

void Track::clearRmsCache()
{
    for (auto& [position, chop] : *chops)
        chop->rmsCache.reset();
}

void Track::copyCutFlags (const Chop& record)
{
    if (auto* chop = findChop (record.start))
    {
        chop->active = record.active;
        chop->rrShift = record.rrShift;
        return;
    }

    studiolog::warn ("can't copy active flag, cut was not found");
}

void Track::setChopLevel (int position, float levelDb)
{
    if (auto* chop = findChop (position))
    {
        chop->level = static_cast<double> (levelDb);
        return;
    }

    studiolog::warn ("trying to override a cut db that doesn't exist");
}

void Track::notifyCutsChanged (bool cutsMoved)
{
    if (delegate != nullptr)
    {
        delegate->cutsChanged (cutsMoved);
        return;
    }

    studiolog::warn ("can't update cuts, delegate was not set!");
}

void Track::setCutActive (int position, bool notify)
{
    auto* chop = findChop (position);

    if (chop == nullptr)
    {
        studiolog::debug ("cut not found");
        return;
    }

    chop->active = ! chop->active;

    if (notify)
        notifyCutsChanged (false);
}

void Track::shiftChop (int position, bool up, bool notify)
{
    auto* chop = findChop (position);

    if (chop == nullptr)
    {
        studiolog::warn ("you're trying to shift a chop that doesn't exist!");
        return;
    }

    chop->rrShift += up ? 1 : -1;

    if (notify)
        notifyCutsChanged (true);
}

// Leaves delegate null and referenceTrackIndex at 0, and gets its own format manager from the
// constructor.
std::shared_ptr<Track> Track::clone() const
{
    auto copy = std::make_shared<Track>();
    copy->individualWavs = individualWavs;
    copy->name = name;
    copy->sampleRate = sampleRate;
    copy->files = files;
    copy->mixerInput = mixerInput;
    copy->pregain = pregain;
    copy->totalLength = totalLength;

    // The copied chops' scan caches still name the source buffer, so the clone's first makeChops
    // rescans every hit.
    if (buffer != nullptr)
        copy->buffer = std::make_shared<juce::AudioBuffer<float>> (*buffer);

    for (const auto& [position, chop] : *chops)
        (*copy->chops)[position] = std::make_shared<Chop> (*chop);

    return copy;
}

float Track::chopRmsDb (int position, int windowMs)
{
    auto& chop = *chops->at (position);
    const auto window = kalvor::pluginhost::measureRmsWindowSamples (sampleRate, windowMs);
    const auto bufferLength = buffer != nullptr ? buffer->getNumSamples() : 0;
    const auto available = std::max (0, bufferLength - chop.start);
    // The smallest of the window, the chop length, its span and what the buffer holds after its
    // start, never below 0: a 480-sample window on a 300-sample chop reads 300.
    const auto count = std::max (0, std::min ({ window, chop.length, chop.end - chop.start, available }));
    const auto numChannels = buffer != nullptr ? buffer->getNumChannels() : 0;

    if (const auto& cached = chop.rmsCache;
        cached && cached->windowMs == windowMs && cached->start == chop.start && cached->windowSamples == count
        && cached->numChannels == numChannels && cached->sampleRate == sampleRate)
        return cached->valueDb;

    // A count of 0 never touches the buffer, which may then be null.
    const auto value = count == 0 ? -100.0f : kalvor::pluginhost::measureRmsDb (*buffer, chop.start, count);
    chop.rmsCache = RmsCache { windowMs, chop.start, count, numChannels, sampleRate, value };
    return value;
}
