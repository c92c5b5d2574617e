// MainComponent: previews of the kit's sounds, loaded once per sound and played round robin.

#include "main/MainComponent.h"

#include "app/Utf8Text.h"
#include "sound/Track.h"

#include <algorithm>

/** What a finished preview load hands back to the message thread. */
struct MainComponent::PreviewLoadResult
{
    // Token of the job that loaded the sound; a cancelled token makes finishKitPreviewLoad ignore
    // the result.
    kalvor::studio::CancellationToken token;
    // Value of previewGeneration when the load started; a result whose generation is no longer
    // current is stale and is dropped.
    std::uint32_t generation = 0;
    std::filesystem::path soundFile;
    // Shared with the job, so the importer stays alive even if the cache entry is erased before
    // the job ends.
    std::shared_ptr<DrumImporter> sound;
    // Set only when loading left non-empty fatSamples behind.
    bool playable = false;
    // Message of the exception the load threw; empty when loading succeeded.
    std::string error;
};

namespace
{
    // A null fatSamples pointer counts the same as an empty one: no samples.
    bool hasSamples (const DrumImporter& sound)
    {
        return sound.fatSamples != nullptr && ! sound.fatSamples->empty();
    }

    std::string previewFileNameOf (const std::filesystem::path& file)
    {
        return kalvor::studio::utf8Of (file.filename());
    }
} // namespace

// Returns false only when no sound is selected. Otherwise it returns true whether the sound
// played, is still loading, started loading, or was dropped because another sound is loading.
bool MainComponent::previewSelectedSound()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto soundFile = kitView.getSelectedSoundPath();

    if (soundFile.empty())
        return false;

    // A cached entry with samples plays at once. An entry still loading waits, because
    // finishKitPreviewLoad plays it if it is still selected. An entry with neither falls through
    // and gets loaded again.
    if (const auto entry = previewCache.find (soundFile); entry != previewCache.end())
    {
        if (entry->second.sound != nullptr && hasSamples (*entry->second.sound))
            return playKitPreview (soundFile);

        if (entry->second.loading)
            return true;
    }

    // One load at a time: a request for another sound meanwhile is dropped.
    if (! previewLoading)
        startLoadingKitPreviewSound (soundFile);

    // True even when the request was dropped, since a load is under way.
    return true;
}

// Cancels any running preview job first, then bumps the generation, so results from the older job
// fail every generation check.
void MainComponent::startLoadingKitPreviewSound (const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (previewLoadCancel != nullptr)
        previewLoadCancel->store (true);

    // For example, with previewGeneration at 4 this load gets 5, and a late result tagged 4 is
    // ignored.
    const auto generation = ++previewGeneration;
    auto sound = std::make_shared<DrumImporter> (false);
    const auto loadingText = "loading preview: " + kalvor::studio::juceTextOf (soundFile.filename()) + " ... ";

    // operator[] creates the entry if it is missing; the round robin restarts for each fresh load.
    auto& entry = previewCache[soundFile];
    entry.generation = generation;
    entry.loading = true;
    entry.roundRobinCursor = 0;
    // These two fields let forgetKitPreview recognise and cancel this very load later.
    previewLoading = true;
    previewLoadingPath = soundFile;

    try
    {
        startPreviewLoadJob (generation, soundFile, std::move (sound), loadingText);
    }
    catch (...)
    {
        // An entry left loading would never load: the next request tries again.
        forgetKitPreview (soundFile);
        throw;
    }
}

// The indeterminate bar and status text appear only when no other operation already owns them.
void MainComponent::startPreviewLoadJob (std::uint32_t generation, const std::filesystem::path& soundFile, std::shared_ptr<DrumImporter> sound, const juce::String& loadingText)
{
    if (! operationRunning)
    {
        // A negative progress value shows the bar as busy rather than as a fraction.
        progress = -1.0;
        progressBar.setVisible (true);
        setStatusText (loadingText);
        resized();
    }

    // The returned cancel flag is kept so that a later load, clear or forget can stop this job.
    previewLoadCancel = taskRunner.run ([safeThis = juce::Component::SafePointer<juce::Component> (this), generation, soundFile, sound] (kalvor::studio::CancellationToken token)
                                        {
                                            PreviewLoadResult result { token, generation, soundFile, sound, false, {} };

                                            try
                                            {
                                                double loadProgress = 0.0;
                                                // loadProgress is local and never displayed; the
                                                // token check lets the load stop early.
                                                sound->loadSoundProject (soundFile, loadProgress, token.asCheck(), {});
                                                result.playable = hasSamples (*sound);
                                            }
                                            catch (const std::exception& failure)
                                            {
                                                result.error = failure.what();
                                            }

                                            // A cancelled job posts nothing, so a superseded load
                                            // never reaches the message thread.
                                            if (token.isCancelled())
                                                return;

                                            // If finishKitPreviewLoad fails inside runAtEdge, the
                                            // fallback forgets the entry, but only while no newer
                                            // load has bumped the generation.
                                            juce::MessageManager::callAsync ([safeThis, result = std::move (result)]
                                                                             { runAtEdge (
                                                                                   safeThis, "preview load result", "Cannot preview: " + previewFileNameOf (result.soundFile), [&] (MainComponent& screen)
                                                                                   { screen.finishKitPreviewLoad (result); },
                                                                                   [&] (MainComponent& screen)
                                                                                   {
                                                                                       if (result.generation == screen.previewGeneration)
                                                                                           screen.forgetKitPreview (result.soundFile);
                                                                                   }); }); });
}

// The cancel, generation and entry checks drop a result once anything newer has replaced it,
// including a later load of the same file that rewrote the entry's generation.
void MainComponent::finishKitPreviewLoad (const PreviewLoadResult& result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (result.token.isCancelled() || result.generation != previewGeneration)
        return;

    const auto entry = previewCache.find (result.soundFile);

    if (entry == previewCache.end() || entry->second.generation != result.generation)
        return;

    // The loading state is released before the error branches, so every outcome frees the single
    // loading slot.
    entry->second.loading = false;
    previewLoading = false;
    previewLoadingPath.clear();

    if (! operationRunning)
    {
        hideProgressUnlessOperation();
        resized();
    }

    // Failed and sample-less entries are erased, so selecting the sound again retries the load.
    if (! result.error.empty())
    {
        previewCache.erase (entry);
        showMessageBox ("Cannot preview: " + previewFileNameOf (result.soundFile), result.error, juce::MessageBoxIconType::WarningIcon);
        return;
    }

    if (! result.playable)
    {
        previewCache.erase (entry);
        showMessageBox ("Cannot preview sound", "The selected sound does not contain playable samples.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    entry->second.sound = result.sound;
    entry->second.roundRobinCursor = 0;

    // The user may have moved on while the sound loaded.
    if (kitView.getSelectedSoundPath() == result.soundFile)
        playKitPreview (result.soundFile);
}

// Each hit of the last stats entry that is a key in the first track's chops becomes that key's
// position in chops' order; unknown hits are skipped. For example, chops keys {10, 25, 40} and
// hits {25, 40, 99} give {1, 2}. Missing or empty stats, tracks or chops give an empty list.
std::vector<int> MainComponent::collectPreviewSamples (const DrumImporter& sound)
{
    std::vector<int> samples;

    if (sound.stats == nullptr || sound.stats->empty() || sound.tracks == nullptr || sound.tracks->empty())
        return samples;

    const auto& firstTrack = sound.tracks->front();

    if (firstTrack == nullptr || firstTrack->chops == nullptr)
        return samples;

    const auto& chops = *firstTrack->chops;

    for (const auto hit : sound.stats->back().hits)
        if (const auto chop = chops.find (hit); chop != chops.end())
            samples.push_back (static_cast<int> (std::distance (chops.begin(), chop)));

    return samples;
}

// Returns false only when no loaded sound is cached for the file. Once a sound is cached it
// returns true, even if only a warning was shown.
bool MainComponent::playKitPreview (const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto entry = previewCache.find (soundFile);

    if (entry == previewCache.end() || entry->second.sound == nullptr)
        return false;

    auto& cached = entry->second;
    const auto& sound = *cached.sound;
    const auto candidates = collectPreviewSamples (sound);

    if (candidates.empty())
    {
        showMessageBox ("Cannot preview sound", "The selected sound does not contain playable round robin samples.", juce::MessageBoxIconType::WarningIcon);
        return true;
    }

    // A cursor past the end restarts at 0. For example, with 3 candidates and a cursor of 2, index
    // 2 plays, the cursor becomes 3, and the wrap below resets it to 0.
    const auto index = cached.roundRobinCursor < candidates.size() ? cached.roundRobinCursor : 0;
    cached.roundRobinCursor = index + 1;
    const auto sample = candidates[index];

    // The pad's preview channel picks the layer, within what the hit has.
    auto layer = 0;

    // Only a positive preview channel on the selected pad overrides layer 0.
    if (const auto* pad = kitView.findSelectedPad(); pad != nullptr && pad->getPreviewChannel() > 0)
        layer = pad->getPreviewChannel();

    // The layer is clamped to the hit's last layer. For example, channel 5 on a hit with 3 layers
    // plays layer 2. A sample index outside fatSamples skips the clamp.
    if (sample >= 0 && static_cast<size_t> (sample) < sound.fatSamples->size())
        if (const auto& hit = (*sound.fatSamples)[static_cast<size_t> (sample)]; hit != nullptr && ! hit->layers.empty())
            layer = std::min (layer, static_cast<int> (hit->layers.size()) - 1);

    // The gain is the pregain of the track whose index equals the layer, or 0 dB when there is no
    // such track.
    const auto gainDb = static_cast<size_t> (layer) < sound.tracks->size() ? static_cast<float> ((*sound.tracks)[static_cast<size_t> (layer)]->pregain) : 0.0f;

    // The player receives this sound's samples before every play, since the last preview may have
    // been another sound.
    kitPreviewPlayer->fatSamplesUpdated (sound.fatSamples);
    kitPreviewPlayer->play (layer, sample, gainDb);

    selectedKitSoundPath = soundFile;
    previewedSoundPath = soundFile;

    if (cached.roundRobinCursor >= candidates.size())
        cached.roundRobinCursor = 0;

    return true;
}

// Cancels the running job and bumps the generation, so any result in flight is dropped, then
// forgets every cached sound and path.
void MainComponent::clearKitPreviewCache()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (previewLoadCancel != nullptr)
        previewLoadCancel->store (true);

    ++previewGeneration;

    previewCache.clear();
    previewLoadingPath.clear();
    selectedKitSoundPath.clear();
    previewedSoundPath.clear();
    previewLoading = false;

    hideProgressUnlessOperation();
    resized();
}

// If this file is the one loading, its job is cancelled and the generation bumped so its result is
// ignored. Then paths that match are cleared. Erasing a file that is not cached does nothing.
void MainComponent::forgetKitPreview (const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (previewLoading && soundFile == previewLoadingPath)
    {
        if (previewLoadCancel != nullptr)
            previewLoadCancel->store (true);

        ++previewGeneration;
        previewLoading = false;
        previewLoadingPath.clear();

        if (! operationRunning)
        {
            hideProgressUnlessOperation();
            resized();
        }
    }

    if (selectedKitSoundPath == soundFile)
        selectedKitSoundPath.clear();

    if (previewedSoundPath == soundFile)
        previewedSoundPath.clear();

    previewCache.erase (soundFile);
}
