#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"
#include "pluginhost/engine/AutomaticSamplingResult.h"
#include "pluginhost/engine/CaptureDriver.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kalvor::pluginhost
{
    /** Captures a whole instrument set from one hosted plug-in: one sound per enabled row of
        a bulk configuration, strictly one after the other, each in a new folder inside the
        destination kit folder with its sound project and its "capture" folder, handed to
        the owner through a commit callback.

        Every public call and every callback runs on the message thread; the capture of
        each item, the duplicate analysis and the export of a finished sound run on the
        session's capture worker. Destroying the runner cancels its run and silences every
        callback; a sound that never reached the commit leaves nothing on disk.
    */
    class BulkPluginCaptureRunner
    {
    public:
        /** Where a run stands; made on the message thread for the owner's display. */
        struct Progress
        {
            /** 0 capturing, 1 analysing sample similarity, 2 saving sound, 3 adding sound to kit. */
            int phase = 0;

            /** Sounds finished before this one, and sounds planned. */
            std::size_t completedSounds = 0;
            std::size_t totalSounds = 0;

            /** The row's instrument name and MIDI note. */
            juce::String instrumentName;
            int midiNote = 60;

            /** Velocity and pass (from 1) of the capture under way. */
            int velocity = 127;
            int pass = 1;

            /** Sweep captures done, and in all; a controller set-up capture is not counted. */
            std::size_t capturedItems = 0;
            std::size_t totalItems = 0;

            /** Steps of the similarity analysis done, and in all. */
            std::size_t analysisDone = 0;
            std::size_t analysisTotal = 0;

            /** The planned sound name. */
            juce::String soundName;
        };

        /** How a run ended, reported once. */
        struct Completion
        {
            /** Empty unless the run stopped on a failure. */
            juce::String message;
            bool cancelled = false;
            std::size_t completedSounds = 0;

            /** The number of planned sounds. */
            std::size_t totalSounds = 0;

            /** Sums over the committed sounds. */
            std::size_t samplesGenerated = 0;
            std::size_t samplesRemovedAsDuplicates = 0;
            std::size_t samplesAboveMaxRoundRobins = 0;
            std::size_t samplesKept = 0;

            /** Of the committed sounds too: the names of those whose files the plug-in
                clipped, their clipped files and samples, and the loudest peak of any
                committed sound (1.0 is full scale). */
            juce::StringArray clippedSounds;
            std::size_t clippedFiles = 0;
            std::int64_t clippedSamples = 0;
            float peak = 0.0f;
        };

        /** Hands a finished sound project to the kit; a failure ends the run. */
        using SoundCommitCallback = std::function<juce::Result (const juce::File& soundProjectFile, const BulkCaptureInstrument& instrument)>;

        /** The owner's side of a run; every one is called on the message thread. */
        struct Callbacks
        {
            /** May be empty. */
            std::function<void (const Progress&)> onProgress;

            /** Required: once per finished sound. */
            SoundCommitCallback commitSound;

            /** May be empty: once at the end of a run that started. */
            std::function<void (const Completion&)> onComplete;
        };

        /** A finished sound's saved project. */
        struct ExportedSound
        {
            juce::File projectFile;

            /** Captured output buses, one track each. */
            std::size_t busCount = 0;

            /** Positions, in the buses' retained-file lists, of the samples the sound kept. */
            std::vector<std::size_t> keptCaptureIndices;
        };

        class State;

        /** Drives the session, which must outlive the runner. */
        explicit BulkPluginCaptureRunner (HostedPluginSession& session);

        explicit BulkPluginCaptureRunner (CaptureDriver driver);

        /** Cancels a running run; no callback is called afterwards. */
        ~BulkPluginCaptureRunner();

        BulkPluginCaptureRunner (const BulkPluginCaptureRunner&) = delete;
        BulkPluginCaptureRunner& operator= (const BulkPluginCaptureRunner&) = delete;

        /** Starts capturing the configuration's enabled rows into the kit folder, naming the
            sounds apart from `reservedNames` (ignoring case). A failure to start is reported
            only through the result; onComplete then never comes. */
        juce::Result start (BulkCaptureConfiguration configuration,
                            juce::File kitFolder,
                            Callbacks callbacks,
                            juce::StringArray reservedNames);

        /** Stops a running run; it completes as cancelled. */
        void cancel();

        bool isRunning() const;

        /** One unique sound name per planned row: the row's articulation (a row in no shared
            mapping) or instrument name, with "-note-" and the note (and "-cc-" and the
            controller value) when that base is shared or reserved, and "-" and a number
            from 2 when still taken. Names are compared ignoring case. Throws
            std::runtime_error "Could not reserve a unique captured sound name". */
        static std::vector<juce::String> planSoundNames (const std::vector<BulkCaptureInstrument>& rows,
                                                         const juce::StringArray& reservedNames);

        /** A file-system-safe name of at most 180 UTF-8 bytes, suffix included: reserved and
            control characters become "-", the base is cut at a character boundary, trimmed
            of blanks and trailing dots ("Sound" when nothing is left) and gets a leading "_"
            where the whole would be a Windows device name. */
        static juce::String sanitiseSoundName (const juce::String& name, const juce::String& suffix);

        /** Turns a finished sweep into the sound project `projectFile`, keeping the samples
            that round-robin limiting keeps. Capture worker thread. Throws on every failure
            ("Bulk plug-in capture was cancelled" when `isCancelled` answers true) and then
            leaves no project file behind. */
        static ExportedSound exportCapturedSound (const AutomaticSamplingResult& result,
                                                  const juce::String& soundName,
                                                  const juce::File& projectFile,
                                                  int highestVelocity,
                                                  int lowestVelocity,
                                                  const std::function<bool()>& isCancelled);

    private:
        std::shared_ptr<State> state;
    };
} // namespace kalvor::pluginhost
