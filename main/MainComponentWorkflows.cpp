// MainComponent: the entry points of the kit, sound, export and capture workflows that the
// menus and the kit view start. Until a workflow is connected its command does nothing.

#include "main/MainComponent.h"

void MainComponent::promptToSaveUnsavedChanges (std::function<void()> onContinue, std::function<void()>)
{
    // Nothing asks about unsaved work yet, so leaving always goes ahead.
    if (onContinue)
        onContinue();
}

void MainComponent::promptToLeaveCurrentProject (std::function<void()> onContinue, std::function<void()> onCancel)
{
    promptToSaveUnsavedChanges (std::move (onContinue), std::move (onCancel));
}

void MainComponent::newKitButtonClicked() {}
void MainComponent::loadKitButtonClicked() {}
void MainComponent::offerDraftRecovery() {}
void MainComponent::saveKitButtonClicked (bool, std::function<void (bool)> onDone, bool)
{
    // Nothing is saved yet.
    if (onDone)
        onDone (false);
}

void MainComponent::newButtonClicked() {}
void MainComponent::openButtonClicked() {}
void MainComponent::saveButtonClicked() {}
void MainComponent::exportButtonClicked() {}
void MainComponent::addTrackButtonClicked (DrumImporter::TrackImportMode) {}
void MainComponent::pluginCaptureButtonClicked() {}
void MainComponent::chooseSoundForCurrentKit() {}
void MainComponent::createSoundForCurrentKit (std::function<void()>) {}
void MainComponent::chooseArticulationsForInstrument (std::uint64_t) {}
void MainComponent::loadChopping (const std::filesystem::path&, bool) {}
