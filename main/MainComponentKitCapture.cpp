// MainComponent: capturing a whole kit from an instrument plug-in. The bulk capture page
// is shown in place of the kit view and every sound it finishes goes straight into the
// open kit through the kit view, so an interrupted run keeps what it committed.

#include "main/MainComponent.h"

#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "main/ScreenFiles.h"

#include <stdexcept>
#include <system_error>

namespace
{
    // True only when a names an existing regular file and both paths name the same file by
    // filesystem identity. Any error gives false rather than throwing, so a deleted or moved kit
    // fails the test.
    bool isSameExistingFile (const std::filesystem::path& a, const std::filesystem::path& b)
    {
        std::error_code error;

        if (a.empty() || b.empty() || ! std::filesystem::is_regular_file (a, error))
            return false;

        // The error-code overload can return false on error; the extra test also rejects a result
        // obtained alongside an error.
        return std::filesystem::equivalent (a, b, error) && ! error;
    }
} // namespace

// Checks that the kit file still exists, starts a new capture generation and remembers the kit. It
// then opens the plug-in picker, whose choice arrives later through bulkPluginSelectedForCapture.
void MainComponent::openBulkPluginSelection()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::error_code error;

    if (currentKitFile.empty() || ! std::filesystem::is_regular_file (currentKitFile, error))
    {
        showMessageBox ("Cannot capture kit", "The kit file is no longer available.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    clearKitPreviewCache();

    // Each call supersedes earlier ones. The choice, commit and back handlers all carry this
    // number and do nothing once it is stale.
    const auto generation = ++captureGeneration;
    bulkCaptureKitFile = currentKitFile;
    const auto kitFile = kalvor::studio::fileOf (currentKitFile);

    openPluginPicker ("Capture kit: choose an instrument plug-in",
                      [safeThis = juce::Component::SafePointer<juce::Component> (this), generation, kitFile] (std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog, juce::PluginDescription description)
                      {
                          // A failure while opening the page shows a "Cannot open kit capture"
                          // box.
                          runAtEdge (safeThis, "plug-in picker choice", "Cannot open kit capture", [&] (MainComponent& screen)
                                     { screen.bulkPluginSelectedForCapture (generation, kitFile, std::move (catalog), std::move (description)); });
                      });
}

void MainComponent::bulkPluginSelectedForCapture (std::uint64_t generation,
                                                  const juce::File& kitFile,
                                                  std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog,
                                                  juce::PluginDescription description)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* picker = pluginPickerWindow.getComponent();
    const auto kitPath = kalvor::studio::pathOf (kitFile);

    // Ignores a late or stale choice: a newer capture was started, the kit changed, the picker is
    // no longer the visible modal component, or the kit view is hidden.
    if (generation != captureGeneration
        || kitPath != currentKitFile
        || bulkCaptureKitFile != currentKitFile
        || picker == nullptr
        || ! picker->isVisible()
        || juce::Component::getCurrentlyModalComponent() != picker
        || ! kitView.isVisible())
        return;

    // The picker closes before the page is built, so a failure below leaves neither the picker nor
    // a page open.
    closePluginPicker();

    try
    {
        // Capture needs an open audio device; without one, the throw lands in the catch below and
        // shows a box.
        auto& device = Settings::getInstance().audioDevice;
        if (device == nullptr)
            throw std::runtime_error ("No audio device is open.");

        const juce::Component::SafePointer<juce::Component> safeThis (this);

        auto page = std::make_unique<kalvor::pluginhost::BulkPluginCaptureComponent> (
            device->deviceManager,
            kitFile,
            std::move (catalog),
            std::move (description),
            [safeThis, generation, kitFile] (const juce::File& soundFile,
                                             const kalvor::pluginhost::BulkCaptureInstrument& instrument,
                                             const std::vector<kalvor::pluginhost::BulkPluginCaptureComponent::CapturedControllerSound>& controllerSounds)
            {
                // The commit callback may run after the screen is gone; the page then gets a
                // failed result instead of a crash.
                auto* screen = getSafeMainComponent (safeThis);

                if (screen == nullptr)
                    return juce::Result::fail ("The destination kit is no longer open.");

                // The page shows the answer: a failure comes back as one.
                auto result = juce::Result::ok();
                // Exceptions from the commit become a failed Result carrying the message, so the
                // page can show it.
                workflowedge::run (
                    "kit capture commit", [&]
                    { result = screen->finishKitCapture (generation, kitFile, soundFile, instrument, controllerSounds); },
                    [&] (const std::string& message)
                    { result = juce::Result::fail (kalvor::studio::juceText (message)); });
                return result;
            },
            [safeThis, generation]
            {
                runAtEdge (safeThis, "kit capture back", {}, [generation] (MainComponent& screen)
                           { screen.dismissBulkPluginCaptureView (generation); });
            });

        // A kit with an empty name gives the back button the label "Kit".
        const auto name = kitView.getKitName();
        page->setBackDestination (name.isEmpty() ? juce::String ("Kit") : name);
        page->resized();

        // The page replaces the kit view and the chopping view on screen; bulkCaptureView owns it
        // until dismissBulkPluginCaptureView resets it.
        bulkCaptureView = std::move (page);
        kitView.setVisible (false);
        setChoppingViewVisible (false);
        addAndMakeVisible (*bulkCaptureView);
        resized();
    }
    catch (const std::exception& error)
    {
        showMessageBox ("Cannot open kit capture", error.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

juce::Result MainComponent::finishKitCapture (std::uint64_t generation,
                                              const juce::File& kitFile,
                                              const juce::File& soundFile,
                                              const kalvor::pluginhost::BulkCaptureInstrument& instrument,
                                              const std::vector<kalvor::pluginhost::BulkPluginCaptureComponent::CapturedControllerSound>& controllerSounds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A kit closed, replaced, renamed or deleted since the page opened takes no more sounds.
    if (generation != captureGeneration || ! isSameExistingFile (kalvor::studio::pathOf (kitFile), currentKitFile))
        return juce::Result::fail ("The destination kit is no longer open.");

    // Converts the page's controller sounds to the kit view's type, keeping their order and
    // controller values.
    std::vector<KitComponent::CapturedControllerSound> controllerGroup;
    controllerGroup.reserve (controllerSounds.size());

    for (const auto& sound : controllerSounds)
        controllerGroup.push_back ({ kalvor::studio::pathOf (sound.soundFile), sound.controllerValue });

    juce::String failure;

    // The kit view writes the sound into the open kit; on failure it may fill in failure.
    if (kitView.addCapturedSounds (kalvor::studio::pathOf (soundFile),
                                   instrument.destinationPadName(),
                                   instrument.articulation,
                                   std::move (controllerGroup),
                                   &failure,
                                   instrument.mappingGroup))
        return juce::Result::ok();

    // A failure without text gets a generic message.
    return juce::Result::fail (failure.isNotEmpty() ? failure : juce::String ("Could not save the completed sound into the kit."));
}

void MainComponent::dismissBulkPluginCaptureView (std::uint64_t generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (generation != captureGeneration || bulkCaptureView == nullptr)
        return;

    // The kit view comes back at once; the page is only hidden here.
    bulkCaptureView->setVisible (false);
    kitView.setVisible (true);
    setChoppingViewVisible (false);
    resized();

    // The page is calling from its own back button: it goes in a later step.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this), generation]
                                     { runAtEdge (safeThis, "kit capture close", {}, [generation] (MainComponent& screen)
                                                  {
                                                        // The page is destroyed only if no newer capture
                                                        // started in the meantime. The remembered kit is
                                                        // cleared with it.
                                                        if (screen.captureGeneration == generation)
                                                        {
                                                            screen.bulkCaptureView.reset();
                                                            screen.bulkCaptureKitFile.clear();
                                                        } }); });
}
