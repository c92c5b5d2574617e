// The page's bulk run: its start, the commit of every finished sound with the details of
// its shared mapping, the progress and summary display, and the cancel and back controls.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/CaptureGrouping.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // How many clipped sounds the warning lists by name. With 11 clipped sounds, the first 8
        // are named and the text adds "and 3 more".
        constexpr int namedClippedSounds = 8;

        /** The sentence that tells which committed sounds the plug-in clipped, or an empty
            string when none did. */
        juce::String bulkClippingWarning (const BulkPluginCaptureRunner::Completion& completion)
        {
            const auto sounds = completion.clippedSounds.size();

            if (sounds == 0)
                return {};

            juce::StringArray named;

            for (int i = 0; i < std::min (sounds, namedClippedSounds); ++i)
                named.add (completion.clippedSounds[i]);

            auto names = named.joinIntoString (", ");

            if (sounds > namedClippedSounds)
                names << " and " << (sounds - namedClippedSounds) << " more";

            juce::String text;
            // The samples, files and sounds each take their own singular or plural word. One
            // clipped sample in one file of one sound reads "1 sample in 1 file of 1 sound (name)
            // went above full scale".
            text << completion.clippedSamples << (completion.clippedSamples == 1 ? " sample in " : " samples in ")
                 << static_cast<juce::int64> (completion.clippedFiles) << (completion.clippedFiles == 1 ? " file of " : " files of ")
                 << sounds << (sounds == 1 ? " sound (" : " sounds (") << names << ") went above full scale";

            // The linear peak becomes decibels as 20·log10(peak), so a peak of 2.0 shows about
            // +6.02 dB. The clause is left out unless the peak is above zero, because the
            // logarithm of zero has no finite value.
            if (completion.peak > 0.0f)
                text << " (peak " << formatPeakDecibels (20.0 * std::log10 (static_cast<double> (completion.peak))) << ")";

            // "was" or "were" follows the sample count, and "it" or "them" follows the sound
            // count, so each part of the sentence agrees with its own number.
            text << " and " << (completion.clippedSamples == 1 ? "was" : "were") << " clipped. Turn the plug-in's output down and capture "
                 << (sounds == 1 ? "it" : "them") << " again.";
            return text;
        }
    } // namespace

    /** The commit callback's memory of one run: which group id each destination mapping got
        and which sounds of shared mappings are in the kit already. */
    struct BulkPluginCaptureComponent::CommitContext
    {
        // A sound of a shared mapping that the owner's function accepted. It is kept so that every
        // later sound of the same mapping can hand it over again in its list.
        struct CommittedSound
        {
            BulkCaptureInstrument row; // as configured
            juce::File soundFile;
            // The value this sound was committed with. It stays empty when some row of its mapping
            // had no CC value, even if this row has one.
            std::optional<int> controllerValue; // as passed with the sound
        };

        // Turns null once the page is deleted, and each commit checks it before using the page.
        juce::Component::SafePointer<BulkPluginCaptureComponent> page;
        // The page's runGeneration when this run started. A later start raises it, and from then
        // on this context's commits fail.
        std::uint64_t generation = 0;
        // The rows as collected at start. They decide which rows share a mapping key and whether
        // all rows of a mapping have a CC value.
        std::vector<BulkCaptureInstrument> configuredRows;
        // Maps a mapping key to the fresh group id it got in this run. An entry appears on the
        // first committed sound of that mapping.
        std::map<juce::String, juce::String> groupIds;
        // Accepted sounds of shared mappings, in commit order. Sounds of unshared mappings are
        // never stored here.
        std::vector<CommittedSound> committed;
    };

    // Does nothing while the page is busy. Otherwise it checks the kit and the configuration, then
    // hands both to the runner. Anything thrown along the way ends as an error status instead of a
    // started run.
    void BulkPluginCaptureComponent::startCapture()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (isBusy())
            return;

        // From now on the problem line shows the problems the tables mark on their rows.
        showTableProblems = true;

        // Without a hosted plug-in nothing starts. refreshStatus then shows "Loading plug-in..."
        // or "No plug-in is loaded." on the problem line.
        if (session.getPluginInstance() == nullptr)
        {
            refreshStatus();
            return;
        }

        try
        {
            // An unsaved or deleted kit throws here, and the catch below shows the message in the
            // error colour.
            if (targetKitFile.getFullPathName().isEmpty() || ! targetKitFile.existsAsFile())
                throw std::runtime_error ("The target kit is no longer available");

            stopAuditionNote();
            // The mapping is refreshed before the configuration is collected, so the collected
            // rows carry the refreshed mapping.
            refreshMappingFromPlugin();
            auto collected = collectConfiguration();

            // The problem text is not shown here. refreshStatus shows it on the problem line, and
            // because showTableProblems is now true, table-row problems appear as well.
            if (validateBulkCaptureConfiguration (collected, true).isNotEmpty())
            {
                refreshStatus();
                return;
            }

            // This may throw into the catch below. Its result reaches the runner as the reserved
            // names.
            const auto reservedNames = checkDestinationKit (targetKitFile, collected);

            outputTable.resetLevelMeters();
            progressValue = 0.0;
            cancelRequested = false;
            // Raising the generation makes every callback of an earlier run inert. Its progress
            // and summary no longer match, and its commits fail.
            const auto generation = ++runGeneration;
            // The progress and completion callbacks hold this guarded pointer, so a call that
            // arrives after the page is gone does nothing.
            const juce::Component::SafePointer<BulkPluginCaptureComponent> self (this);

            // The commit lambda shares this context, so the group ids and committed sounds last
            // across every commit of the run.
            auto context = std::make_shared<CommitContext>();
            context->page = self;
            context->generation = generation;
            context->configuredRows = collected.instruments;

            BulkPluginCaptureRunner::Callbacks callbacks;
            // Unlike progress and completion, the commit calls straight through without runAtEdge.
            // It therefore must arrive on the message thread, which commitCapturedSound asserts.
            callbacks.commitSound = [context] (const juce::File& soundFile, const BulkCaptureInstrument& row)
            { return commitCapturedSound (*context, soundFile, row); };
            callbacks.onProgress = [self, generation] (const BulkPluginCaptureRunner::Progress& progress)
            {
                // The [&] capture of progress is safe because runAtEdge runs the step before
                // returning.
                runAtEdge (self, "kit capture progress", [&] (BulkPluginCaptureComponent& page)
                           {
                               if (page.runGeneration == generation)
                                   page.showCaptureProgress (progress); });
            };
            callbacks.onComplete = [self, generation] (const BulkPluginCaptureRunner::Completion& completion)
            {
                runAtEdge (self, "kit capture result", [&] (BulkPluginCaptureComponent& page)
                           {
                               if (page.runGeneration == generation)
                                   page.showCaptureSummary (completion); });
            };

            // collected is moved into the runner and not used afterwards. The kit's folder is
            // given as the destination directory.
            const auto started = runner->start (std::move (collected), targetKitFile.getParentDirectory(), std::move (callbacks), reservedNames);

            if (started.failed())
                throw std::runtime_error (started.getErrorMessage().toStdString());

            // A successful start hides table-row problems again until the next Start press.
            showTableProblems = false;
            refreshStatus();
        }
        catch (const std::exception& failure)
        {
            // Clearing cancelRequested keeps the Cancel button from being left on "Cancelling...".
            // The failure text is set after refreshStatus so that it is the status that stays.
            cancelRequested = false;
            refreshStatus();
            setStatus (studio::juceText (failure.what()), true);
        }
    }

    // Fails without calling the owner when the page is gone, a newer run has started, or no commit
    // function is set. Otherwise it commits the sound with a per-run group id and, for a shared
    // mapping, with the list of that mapping's sounds so far.
    juce::Result BulkPluginCaptureComponent::commitCapturedSound (CommitContext& context, const juce::File& soundFile, const BulkCaptureInstrument& row)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* page = context.page.getComponent();

        if (page == nullptr || page->runGeneration != context.generation || page->soundCommitFunction == nullptr)
            return juce::Result::fail ("The bulk capture target is no longer available");

        // Preset group ids never reach the kit: every run gives each destination mapping a
        // fresh id, the same for all of its sounds.
        auto committedRow = row;

        if (committedRow.mappingGroup.isNotEmpty())
        {
            // operator[] inserts an empty id on first use, and that is the sign a new id is
            // needed. Two rows with the same mapping key get one UUID, while a row with a
            // different key gets another.
            auto& groupId = context.groupIds[capturegrouping::mappingKey (row)];

            if (groupId.isEmpty())
                groupId = juce::Uuid().toDashedString();

            committedRow.mappingGroup = groupId;
        }

        std::vector<CapturedControllerSound> soundsOfMapping;
        std::optional<int> passedValue;

        // A row whose mapping key no other row shares passes an empty list, and its sound is never
        // remembered.
        if (sharesMappingKeyWithOtherRow (row, context.configuredRows))
        {
            // The kit orders a shared mapping's sounds by CC value only when every row of it
            // has one; otherwise none is passed.
            const auto valuesCount = std::all_of (context.configuredRows.begin(), context.configuredRows.end(), [&row] (const BulkCaptureInstrument& other)
                                                  { return ! haveSameMappingKey (row, other) || other.controllerValue.has_value(); });

            // The list is the mapping's earlier accepted sounds in commit order, then this one.
            // The third sound of a mapping with CC values 0, 64 and 127 passes three entries.
            for (const auto& earlier : context.committed)
                if (haveSameMappingKey (earlier.row, row))
                    soundsOfMapping.push_back ({ earlier.soundFile, earlier.controllerValue });

            // If any row of the mapping lacks a value, every sound of it passes none. Because
            // committed stores passedValue, the earlier entries are empty too.
            if (valuesCount)
                passedValue = row.controllerValue;

            soundsOfMapping.push_back ({ soundFile, passedValue });
        }

        // A copy: the owner's function may replace the page's state while it runs.
        const auto commit = page->soundCommitFunction;
        const auto result = commit (soundFile, committedRow, soundsOfMapping);

        // Only accepted sounds join later lists, so a sound the owner rejected is never offered
        // again.
        if (result.wasOk() && ! soundsOfMapping.empty())
            context.committed.push_back ({ row, soundFile, passedValue });

        return result;
    }

    // The overall fraction is (completedSounds + soundFraction) / totalSounds. Within one sound,
    // capture covers 0 to 0.9, analysis covers 0.9 to 0.98, and saving and adding sit at 0.99 and
    // 0.995. With 2 of 4 sounds done and half of the items captured, the fraction is (2 + 0.45) /
    // 4 = 0.6125.
    void BulkPluginCaptureComponent::showCaptureProgress (const BulkPluginCaptureRunner::Progress& progress)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto ratio = [] (std::size_t done, std::size_t total)
        { return total == 0 ? 0.0 : (double) done / (double) total; };

        double soundFraction = 0.0;
        juce::String detail;

        switch (progress.phase)
        {
            case 1:
                soundFraction = 0.9 + 0.08 * ratio (progress.analysisDone, progress.analysisTotal);
                detail = "analysing sample similarity";
                break;
            case 2:
                soundFraction = 0.99;
                detail = "saving sound";
                break;
            case 3:
                soundFraction = 0.995;
                detail = "adding sound to kit";
                break;
            default:
                soundFraction = 0.9 * ratio (progress.capturedItems, progress.totalItems);

                // Only phase 0 names the velocity and pass. Any other phase that falls here leaves
                // the detail empty.
                if (progress.phase == 0)
                    detail << "velocity " << progress.velocity << " / " << configuration.settings.highestVelocity
                           << ", pass " << progress.pass << " / " << juce::roundToInt (passesSlider.getValue());
                break;
        }

        // A run with no sounds shows zero rather than dividing by zero.
        progressValue = progress.totalSounds == 0 ? 0.0 : ((double) progress.completedSounds + soundFraction) / (double) progress.totalSounds;

        const auto name = progress.soundName.isNotEmpty() ? progress.soundName : progress.instrumentName;
        // completedSounds + 1 is the position of the sound in progress, so the first sound reads
        // "(1 / n)".
        setStatus (name + " (" + juce::String (progress.completedSounds + 1) + " / " + juce::String (progress.totalSounds) + ") - note "
                       + juce::String (progress.midiNote) + ", " + detail + ".",
                   false);
    }

    // A non-empty message means the run stopped, and that wins over cancellation. Finished means
    // neither stopped nor cancelled.
    void BulkPluginCaptureComponent::showCaptureSummary (const BulkPluginCaptureRunner::Completion& completion)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        cancelRequested = false;
        const auto stopped = completion.message.isNotEmpty();
        const auto finished = ! stopped && ! completion.cancelled;
        const auto completed = juce::String (completion.completedSounds);

        // Only a finished run fills the bar. A stopped or cancelled run keeps its last progress.
        if (finished)
            progressValue = 1.0;

        // The sounds stay as captured; a run whose files clipped says so, in the error
        // colour, so that the user turns the plug-in down and captures them again.
        const auto clipping = bulkClippingWarning (completion);
        const auto clippingLine = clipping.isEmpty() ? juce::String() : "\n" + clipping;

        // A stopped run is always shown in the error colour. Cancelled and finished runs are shown
        // in it only when something clipped.
        if (stopped)
            setStatus ("Stopped after " + completed + " completed sounds.\n" + completion.message + clippingLine, true);
        else if (completion.cancelled)
            setStatus ("Cancelled. " + completed + " completed sounds remain in the kit." + clippingLine, clipping.isNotEmpty());
        else
            setStatus ("Finished: " + completed + " sounds added to the kit." + clippingLine, clipping.isNotEmpty());

        // Re-evaluates the controls and problem line now that the run has reported its end.
        refreshStatus();

        auto text = "Sounds added to the kit: " + completed + " / " + juce::String (completion.totalSounds);

        if (stopped)
            text << "\n\n"
                 << completion.message;

        if (clipping.isNotEmpty())
            text << "\n\n"
                 << clipping;

        // Unless the run finished, the totals cover only the sounds added to the kit, and the
        // heading says so.
        text << (finished ? "\n\n" : "\n\nSample totals for sounds added to the kit:\n")
             << "Samples generated: " << juce::String (completion.samplesGenerated)
             << "\nRemoved as duplicates: " << juce::String (completion.samplesRemovedAsDuplicates)
             << "\nAbove Max round robins: " << juce::String (completion.samplesAboveMaxRoundRobins)
             << "\nSamples kept: " << juce::String (completion.samplesKept);

        // Assigning the new box replaces whatever box summaryBox held before.
        summaryBox = studio::ScopedMessageBox::show (juce::MessageBoxOptions()
                                                         .withIconType (juce::MessageBoxIconType::NoIcon)
                                                         .withTitle (stopped                ? "Bulk capture stopped"
                                                                     : completion.cancelled ? "Bulk capture cancelled"
                                                                                            : "Bulk capture complete")
                                                         .withMessage (text)
                                                         .withButton ("OK")
                                                         .withAssociatedComponent (this));
    }

    // One button serves both cancel and back. It cancels hi-hat discovery first, then detection or
    // the bulk run, and when nothing runs it goes back. It is ignored while a cancel is pending or
    // the preset dialog is open.
    void BulkPluginCaptureComponent::cancelOperation()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (cancelRequested || presetDialogOpen)
            return;

        if (hiHatRunner != nullptr && hiHatRunner->isRunning())
        {
            cancelRequested = true;
            setStatus ("Cancelling hi-hat discovery...", false);
            hiHatRunner->cancel();
        }
        else if (detecting || (runner != nullptr && runner->isRunning()))
        {
            cancelRequested = true;
            setStatus ("Cancelling the current operation...", false);

            if (detecting)
                session.cancelCapture();
            else
                runner->cancel();
        }
        else
        {
            // With nothing running it only goes back, and it skips refreshStatus.
            if (backFunction != nullptr)
                backFunction();

            return;
        }

        // Shows the pending cancel: the Cancel button becomes disabled and reads "Cancelling...".
        refreshStatus();
    }
} // namespace kalvor::pluginhost
