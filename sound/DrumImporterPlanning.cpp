// DrumImporter: choosing which captured files become hits, before they are imported.

#include "sound/DrumImporter.h"

#include "sound/RmsMeasurement.h"
#include "sound/TailTrimmer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    constexpr int maxRoundRobinLimit = 128;
    constexpr int minRmsWindowMs = 1;
    constexpr int maxRmsWindowMs = 1000;

    struct FileLevel
    {
        std::size_t index = 0;
        float levelDb = -100.0f;
    };

    std::string limitMessage()
    {
        return "Maximum round robins must be between 0 and " + std::to_string (maxRoundRobinLimit);
    }

    // Rejects bad input before any file is opened.
    void checkOptions (const juce::Array<juce::URL>& files, const DrumImporter::RoundRobinImportOptions& options)
    {
        if (files.isEmpty())
            throw std::invalid_argument ("Round-robin import planning requires at least one WAV file");

        // 0 is allowed and means every file is kept.
        if (options.maxRoundRobins < 0 || options.maxRoundRobins > maxRoundRobinLimit)
            throw std::invalid_argument (limitMessage());

        if (! std::isfinite (options.separationDb) || options.separationDb < 0.0f)
            throw std::invalid_argument ("Round-robin separation must be a finite non-negative value");

        if (options.roundRobinGrouping != 0 && options.roundRobinGrouping != 1)
            throw std::invalid_argument ("Unknown round-robin grouping method");

        if (options.rmsWindowMs < minRmsWindowMs || options.rmsWindowMs > maxRmsWindowMs)
            throw std::invalid_argument ("RMS window must be between " + std::to_string (minRmsWindowMs) + " and "
                                         + std::to_string (maxRmsWindowMs) + " ms");

        if (! std::isfinite (options.silenceDb))
            throw std::invalid_argument ("Tail silence threshold must be finite");

        if (! std::isfinite (options.maxChopLength) || options.maxChopLength < 0.0)
            throw std::invalid_argument ("Maximum chop length must be a finite non-negative value");
    }

    // Peak of channel 0 over the whole file, in dBFS, floored at -100; a silent file also gives
    // -100. Example: a peak of 0.5 gives about -6.02.
    float peakLevelOfFirstChannel (juce::AudioFormatReader& reader)
    {
        juce::Range<float> range;
        reader.readMaxLevels (0, reader.lengthInSamples, &range, 1);
        const auto peak = static_cast<double> (std::max (std::abs (range.getStart()), std::abs (range.getEnd())));

        // In double, so a capture written at exactly -3 dBFS measures -3, not -2.9999998.
        return peak > 0.0 ? static_cast<float> (std::max (20.0 * std::log10 (peak), -100.0)) : -100.0f;
    }

    /** The RMS of the hit's opening: the RMS window (or the chop limit, when shorter),
        ended early where the tail dies away, as the sound's chops would be measured. */
    float referenceRmsDb (juce::AudioFormatReader& reader, const DrumImporter::RoundRobinImportOptions& options)
    {
        const auto rate = reader.sampleRate;
        auto window = static_cast<juce::int64> (kalvor::pluginhost::measureRmsWindowSamples (rate, options.rmsWindowMs));
        // Never longer than the file, so a short capture is read whole and never past its end.
        window = std::min (window, reader.lengthInSamples);

        // A chop limit of 0 leaves the window as it is. Otherwise, 0.01 s at 48000 Hz, for
        // example, caps it at 480 samples, and it never goes below 1.
        if (options.maxChopLength > 0.0)
            window = std::min (window, std::max<juce::int64> (1, static_cast<juce::int64> (std::nearbyint (options.maxChopLength * rate))));

        const auto numSamples = static_cast<int> (window);
        juce::AudioBuffer<float> audio (static_cast<int> (reader.numChannels), numSamples);

        // Reads from the file's first sample into every channel of the buffer. A failed read stops
        // the whole planning.
        if (! reader.read (audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, numSamples))
            throw std::invalid_argument ("Captured reference file could not be read for RMS grouping");

        const TailTrimmer trimmer (rate, options.silenceDb);
        const auto tailEnd = trimmer.findTailEnd (audio, 0, numSamples);
        // When no tail end is found, the whole window is measured.
        return kalvor::pluginhost::measureRmsDb (audio, 0, tailEnd.value_or (numSamples));
    }
} // namespace

std::vector<std::size_t> DrumImporter::planRoundRobinImport (const juce::Array<juce::URL>& files, const RoundRobinImportOptions& options)
{
    checkOptions (files, options);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<FileLevel> levels;
    juce::StringArray seenPaths;

    for (int i = 0; i < files.size(); ++i)
    {
        const auto file = files.getReference (i).getLocalFile();
        const auto path = file.getFullPathName();

        if (! file.existsAsFile())
            throw std::invalid_argument ("Captured reference file is missing: " + path.toStdString());

        // Compared ignoring case, so two spellings of one path count as a duplicate.
        if (seenPaths.contains (path, true))
            throw std::invalid_argument ("Captured reference files contain a duplicate: " + path.toStdString());

        seenPaths.add (path);

        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // Opening a reader is what proves the file is audio that a registered format can read.
        // Zero channels or zero length are refused the same way.
        if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1)
            throw std::invalid_argument ("Captured reference file is not readable audio: " + path.toStdString());

        const auto level = options.roundRobinGrouping == 1 ? referenceRmsDb (*reader, options) : peakLevelOfFirstChannel (*reader);
        levels.push_back ({ static_cast<std::size_t> (i), level });
    }

    std::vector<std::size_t> kept;

    // With no limit, every file is kept in the order given, and no grouping is done.
    if (options.maxRoundRobins == 0)
    {
        for (const auto& entry : levels)
            kept.push_back (entry.index);

        return kept;
    }

    // Loudest first, with equal levels ordered by the earlier file, following the same rule
    // groupRoundRobins sorts hits by.
    std::sort (levels.begin(), levels.end(), [] (const FileLevel& a, const FileLevel& b)
               { return a.levelDb != b.levelDb ? a.levelDb > b.levelDb : a.index < b.index; });

    for (std::size_t cursor = 0; cursor < levels.size();)
    {
        const auto& leader = levels[cursor];
        std::vector<std::size_t> others;
        auto next = cursor + 1;

        // Strictly closer than the separation to the leader, not to the previous file. Example:
        // with a separation of 3, sorted levels -1, -2, -3 and -4.5 put -2 and -3 with -1, and
        // -4.5 starts the next group.
        for (; next < levels.size() && std::abs (leader.levelDb - levels[next].levelDb) < options.separationDb; ++next)
            others.push_back (levels[next].index);

        // The leader and then the earliest captures, not the closest levels.
        kept.push_back (leader.index);
        std::sort (others.begin(), others.end());
        // maxRoundRobins is at least 1 here, so the subtraction cannot wrap. Example: a limit of 2
        // with others at indices 2 and 0 sorts them to 0, 2 and keeps index 0 only.
        const auto extra = std::min (others.size(), static_cast<std::size_t> (options.maxRoundRobins - 1));
        kept.insert (kept.end(), others.begin(), others.begin() + static_cast<std::ptrdiff_t> (extra));
        cursor = next;
    }

    // Returned ascending, as positions into files.
    std::sort (kept.begin(), kept.end());
    return kept;
}

std::vector<std::size_t> DrumImporter::planRoundRobinImportForEmptySound (const juce::Array<juce::URL>& files) const
{
    // Planning is allowed only before any track exists.
    if (! tracks->empty())
        throw std::logic_error ("Round-robin import planning requires an empty sound");

    // The sound's current settings become the options, so they pass the same checks as an explicit
    // call.
    return planRoundRobinImport (files, { separationDb, maxRoundRobins, roundRobinGrouping, rmsWindowMs, silenceDb, maxChopLength });
}

void DrumImporter::setMaxRoundRobins (unsigned int limit)
{
    // Unsigned, so only the upper bound needs testing.
    if (limit > static_cast<unsigned int> (maxRoundRobinLimit))
        throw std::invalid_argument (limitMessage());

    // An unchanged limit triggers no recalculation.
    if (static_cast<int> (limit) == maxRoundRobins)
        return;

    maxRoundRobins = static_cast<int> (limit);

    // With tracks loaded, the groups are rebuilt under the new limit.
    if (! tracks->empty())
        calculateAlternativeSamples (true);
}
