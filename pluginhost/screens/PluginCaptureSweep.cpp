// The velocity sweep started from the capture page: settings from the page, a sampler in
// a fresh folder beside the sound, one capture batch, progress and the hand-over.

#include "pluginhost/screens/PluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        /** Posts the duplicate analysis's progress at most once per whole percent, to the
            sweep that made it. Runs on the capture worker. */
        struct SimilarityProgressPoster
        {
            // The callback runs on the worker, so it holds a SafePointer and posts to the page
            // instead of touching it.
            juce::Component::SafePointer<PluginCaptureComponent> page;
            // Tagged with the sweep's generation, so posts that arrive after a newer sweep has
            // started are dropped.
            std::uint64_t generation = 0;
            // This is shared, so every copy of the capturing callback sees the same last percent.
            // It starts at -1 so that the first value, even 0, is posted.
            std::shared_ptr<int> lastPercent = std::make_shared<int> (-1);
        };
    } // namespace

    // Checks the target sound and the mapping, builds the settings from the page's controls, makes
    // a sampler that writes into a new folder next to the sound, and starts one capture batch
    // whose callbacks feed that sampler and the page.
    void PluginCaptureComponent::startAutomaticCapture()
    {
        if (session.getPluginInstance() == nullptr || sweepRunning || probeRunning)
            return;

        stopLearning();
        stopAudition();

        try
        {
            if (! targetFile.existsAsFile())
                throw std::runtime_error ("The target Kalvor sound is no longer available");

            rebuildOutputMapping();

            // A problem that the table already shows only refreshes the controls; any other
            // problem becomes a start error.
            if (const auto problem = getCaptureProblem(); problem.isNotEmpty())
            {
                if (isShownByTable (problem))
                {
                    refreshControls();
                    return;
                }

                throw std::runtime_error (problem.toStdString());
            }

            AutomaticSamplingSettings settings;
            settings.noteNumber = getSelectedMidiNote();
            settings.passes = juce::roundToInt (passesSlider.getValue());
            settings.maxRoundRobins = juce::roundToInt (maxRoundRobinsSlider.getValue());
            settings.sampleRate = 44100.0;
            settings.blockSize = 512;
            settings.processingMode = getProcessingMode();
            settings.removeDuplicates = removeDuplicatesToggle.getToggleState();

            auto mapping = outputTable.getMapping();
            auto requests = buildVelocitySweepRequests (settings, mapping);
            const auto total = requests.size();

            // A folder name that is already taken gets a number appended without brackets, so the
            // sweep never writes into an existing folder.
            const auto destination = targetFile.getParentDirectory()
                                         .getNonexistentChildFile (targetFile.getFileNameWithoutExtension() + "-plugin-capture", {}, false);

            // The generation rises each time a sweep starts; the similarity posts compare it
            // before they update the page.
            const auto generation = ++sweepGeneration;
            SimilarityProgressPoster poster { this, generation };

            sampler = std::make_shared<AutomaticPluginSampler> (
                settings,
                destination,
                std::move (mapping),
                [poster] (std::size_t done, std::size_t all)
                {
                    // An empty total counts as finished. For example, 3 of 8 gives 0.375, which
                    // rounds to 38 percent.
                    const auto fraction = all == 0 ? 1.0 : static_cast<double> (done) / static_cast<double> (all);
                    const auto percent = std::clamp (static_cast<int> (std::lround (fraction * 100.0)), 0, 100);

                    // Only a change of whole percent is posted, so the message thread gets at most
                    // 101 posts.
                    if (percent == *poster.lastPercent)
                        return;

                    *poster.lastPercent = percent;
                    juce::MessageManager::callAsync ([page = poster.page, generation = poster.generation, fraction]
                                                     { runAtEdge (page, "similarity progress", [&] (PluginCaptureComponent& shown)
                                                                  {
                                                                      if (shown.sweepGeneration == generation)
                                                                          shown.updateSimilarityProgress (fraction); }); });
                });

            sweepRunning = true;
            sweepCancelRequested = false;
            // updateSweepProgress needs this value to turn the count of finished renders into a
            // velocity and a pass.
            passesPerVelocity = settings.passes;
            progressValue = 0.0;
            setProgressText ("0 / " + juce::String (total));

            refreshControls();
            // This comes after refreshControls, so refreshControls cannot undo it.
            cancelButton.setEnabled (true);

            setStatus ("Rendering MIDI velocity 127, pass 1/" + juce::String (settings.passes) + " (1/" + juce::String (total) + ")"
                           + (settings.processingMode == CaptureProcessingMode::pacedRealtime ? " in real-time compatibility mode..." : " offline..."),
                       false);

            HostedPluginSession::CaptureBatchCallbacks callbacks;
            // The callback holds its own shared pointer, so the sampler lives on for the batch
            // even after the page's member is reset.
            callbacks.onResult = [sweep = sampler] (std::size_t index, CaptureResult result)
            { sweep->addCapture (index, std::move (result)); };
            callbacks.onProgress = [page = juce::Component::SafePointer<PluginCaptureComponent> (this)] (std::size_t done, std::size_t all)
            {
                runAtEdge (page, "capture progress", [&] (PluginCaptureComponent& shown)
                           { shown.updateSweepProgress (done, all); });
            };
            // If the page is gone, nobody will call finish, so the staging folder is deleted here.
            callbacks.onComplete = [page = juce::Component::SafePointer<PluginCaptureComponent> (this), sweep = sampler] (juce::String error, bool cancelled)
            {
                if (page != nullptr)
                    runAtEdge (page, "capture result", [&] (PluginCaptureComponent& finished)
                               { finished.finishVelocitySweep (error, cancelled); });
                else
                    sweep->discardStagingDirectory();
            };

            if (! session.captureBatch (std::move (requests), std::move (callbacks)))
                throw std::runtime_error ("Another plug-in capture is already running");
        }
        catch (...)
        {
            // A sampler that has already been made is thrown away together with its staging folder
            // before the failure is reported.
            if (sampler != nullptr)
            {
                sampler->discardStagingDirectory();
                sampler.reset();
            }

            sweepRunning = sweepCancelRequested = false;
            refreshControls();

            try
            {
                // The exception is rethrown inside its own try, so a standard exception's message
                // can be shown after the cleanup that all failures share.
                throw;
            }
            catch (const std::exception& e)
            {
                setStatus ("Could not start the velocity sweep: " + studio::juceText (e.what()), true);
            }
            catch (...)
            {
                setStatus ("Could not start the velocity sweep.", true);
            }
        }
    }

    // Ignores updates when no sweep is running or the total is zero. The velocity text assumes
    // requests run from 127 downward, with a fixed number of passes per velocity: with 3 passes
    // and 7 done, it shows velocity 125, pass 2/3, request 8.
    void PluginCaptureComponent::updateSweepProgress (std::uint64_t done, std::uint64_t total)
    {
        if (! sweepRunning || total == 0)
            return;

        progressValue = static_cast<double> (done) / static_cast<double> (total);
        setProgressText (juce::String (done) + " / " + juce::String (total));

        if (done < total && ! sweepCancelRequested)
        {
            // At least 1, so the division and the modulo never use zero.
            const auto passes = static_cast<std::uint64_t> (std::max (passesPerVelocity, 1));
            const auto velocity = 127 - static_cast<std::int64_t> (done / passes);
            const auto pass = done % passes + 1;
            setStatus ("Rendering MIDI velocity " + juce::String (velocity) + ", pass " + juce::String (pass) + "/" + juce::String (passes)
                           + " (" + juce::String (done + 1) + "/" + juce::String (total) + ")...",
                       false);
        }
    }

    void PluginCaptureComponent::updateSimilarityProgress (double fraction)
    {
        // A cancelled sweep keeps its last progress instead of showing the comparison.
        if (! sweepRunning || sweepCancelRequested)
            return;

        const auto limited = juce::jlimit (0.0, 1.0, fraction);
        progressValue = limited;
        setProgressText ("Sample similarity: " + juce::String (juce::roundToInt (limited * 100.0)) + "%");
        setStatus ("Comparing matching-length samples on the reference channel...", false);
    }

    void PluginCaptureComponent::finishVelocitySweep (const juce::String& error, bool cancelled)
    {
        // The sampler is moved out of the member first, so the page holds no sampler from here on,
        // whichever branch runs.
        auto finished = std::move (sampler);
        sampler.reset();
        sweepRunning = sweepCancelRequested = false;
        refreshControls();

        // The checks run in this order: no sampler, then cancelled, then error, then finish. Every
        // branch except a successful finish deletes the staging folder.
        if (finished == nullptr)
        {
            setStatus ("The velocity sweep ended without a sampling session.", true);
            return;
        }

        if (cancelled)
        {
            finished->discardStagingDirectory();
            setStatus ("Velocity sweep cancelled.", false);
            return;
        }

        if (error.isNotEmpty())
        {
            finished->discardStagingDirectory();
            // The retry hint is added only when the render-mode box has ID 1 selected.
            setStatus ("Plug-in capture failed: " + error + (renderModeBox.getSelectedId() == 1 ? " Select Real-time compatibility and retry." : ""), true);
            return;
        }

        try
        {
            // finish() may throw; the catches below then delete the staging folder.
            auto result = finished->finish();
            const auto count = static_cast<std::int64_t> (result.captureVelocities.size());
            progressValue = 1.0;
            setProgressText (juce::String (count) + " / " + juce::String (count));

            // The files keep what the plug-in played; a sweep that clipped says so in the
            // error colour, so that the user turns the plug-in down and captures again.
            const auto clipping = formatClippingWarning (result.clipping);
            // If there is a clipping warning, it goes on a second line and turns the status into
            // an error.
            setStatus ("Velocity sweep complete. Adding captured buses to the sound..." + (clipping.isEmpty() ? juce::String() : "\n" + clipping),
                       clipping.isNotEmpty());

            // The result is moved to the handler, together with the sound that the sweep was
            // started for.
            if (onSweepComplete)
                onSweepComplete (targetFile, std::move (result));
        }
        catch (const std::exception& e)
        {
            finished->discardStagingDirectory();
            setStatus ("Could not finish the captured samples:\n" + studio::juceText (e.what()), true);
        }
        catch (...)
        {
            finished->discardStagingDirectory();
            setStatus ("Could not finish the captured samples.", true);
        }
    }
} // namespace kalvor::pluginhost
