#pragma once

namespace kalvor::pluginhost
{
    class AutomaticPluginSampler;

    /** What the report's temporary name may add to its path, kept free under the platform's
        path limit both when a sweep starts and when the report is written. */
    inline constexpr int similarityReportReservedCharacters = 14;

    /** Writes "sample-similarity.json" into the sampler's staging folder: the sweep's
        settings, every capture with what the analysis kept of it, every active bus with the
        file of every capture (retained or not), the analysis's matches and groups, and
        last the sweep's peak with the files the plug-in clipped ("clipping").

        The text has CR LF line ends. It is written complete into a temporary file beside
        the target, through a stream that notices every failed write, and only then renamed
        over the target (tried five times, 100 ms apart), so the target never holds part of
        a report. Throws std::runtime_error "Could not write captured sample similarity
        report: " + path when that fails; a path too long for the platform fails first, with
        the path-length check's own message. */
    void writeSimilarityReport (const AutomaticPluginSampler& sampler);
} // namespace kalvor::pluginhost
