// KitComponent: construction, opening, closing and saving a kit, the edit guard, and what
// the owner reads.

#include "kiteditor/KitComponent.h"

#include "app/JsonFiles.h"
#include "app/StoredPaths.h"
#include "app/WorkflowEdge.h"
#include "app/platform/FileEntries.h"
#include "kit/InstrumentIdentities.h"
#include "kit/InstrumentImages.h"
#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"
#include "kit/PictureFiles.h"
#include "kiteditor/KitFileWriter.h"
#include "kiteditor/detail/KitText.h"
#include "kiteditor/detail/SoundProjectSummary.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <stdexcept>
#include <system_error>

using kiteditor::detail::fileOf;
using kiteditor::detail::textMember;

namespace
{
    /** The kit file's name without its extension. */
    juce::String kitFileStem (const std::filesystem::path& kitFile)
    {
        return kiteditor::detail::fileNameWithoutExtension (kitFile);
    }

    /** Writing needs a kit file, and so does completing the document: without one, the
        built-in pictures would be written relative to no folder at all. */
    void requireKitFile (const std::filesystem::path& kitFile)
    {
        if (kitFile.empty())
            throw std::runtime_error ("Kit file is not set");
    }
} // namespace

//==============================================================================
KitComponent::KitComponent()
{
    // The document starts as an empty object, so getters such as instrumentAt work before any kit
    // is opened.
    document.SetObject();

    divider.setComponentID ("kit-articulation-divider");
    divider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    // false means the viewport does not own padContent; the destructor detaches it before the
    // members are destroyed.
    padViewport.setViewedComponent (&padContent, false);
    padViewport.setScrollBarsShown (true, false);
    padViewport.setScrollBarThickness (12);
    padViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    addAndMakeVisible (padViewport);
    addAndMakeVisible (articulationPanel);
    addAndMakeVisible (divider);

    // The divider only reports the drag position; dividerDragged decides what it changes.
    divider.onDrag = [this] (int x)
    { dividerDragged (x); };
    connectPanelCallbacks();

    kitTitle.setJustificationType (juce::Justification::centredLeft);
    kitTitle.setFont (getMonospacedFont (24.0f));
    kitTitle.setColour (juce::Label::textColourId, StudioColours::textPrimary);
    kitTitle.setBorderSize (juce::BorderSize<int> (0));
    kitTitle.setTooltip ("Double-click to rename this kit");
    kitTitle.setEditable (true, true, false);
    // Like every handler wrapped by atEdge, a failure is reported under the given title.
    // updatingTitle skips renames while setTitleQuietly sets the text.
    kitTitle.onTextChange = atEdge ("kit title", "Cannot rename kit", [this]
                                    {
                                        if (! updatingTitle)
                                            renameKit (kitTitle.getText()); });
    addAndMakeVisible (kitTitle);

    pictureButton.setName ("picture");
    pictureButton.setButtonText ("picture");
    pictureButton.setTooltip ("Change kit background picture");
    pictureButton.onClick = atEdge ("kit picture button", "Cannot change kit picture", [this]
                                    {
                                        if (onKitPictureClicked)
                                            onKitPictureClicked (pictureButton); });
    addAndMakeVisible (pictureButton);

    addButton.setName ("+");
    addButton.setButtonText ("Add instrument");
    addButton.setComponentID ("kit-add-sound");
    addButton.setTooltip ("Add an instrument to this kit");
    addButton.onClick = atEdge ("add instrument button", "Cannot add sound", [this]
                                {
                                    if (onAddInstrumentClicked)
                                        onAddInstrumentClicked (addButton); });
    padContent.addAndMakeVisible (addButton);
}

KitComponent::~KitComponent()
{
    // Teardown stops the timer and closes any pending box first, so neither can call back into a
    // half-destroyed component. It also clears the viewport's pointer and the look-and-feel before
    // the members go.
    stopTimer();
    dismissPendingMessageBox();
    padViewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
    pictureChooser.reset();
}

void KitComponent::connectPanelCallbacks()
{
    // Every panel callback except isInterestedInArticulationDrag is routed through atEdge under
    // the same failure title.
    articulationPanel.onArticulationSelected = atEdge ("articulation panel", "Cannot change kit", [this] (int index)
                                                       { selectArticulation (index); });

    articulationPanel.onGroupSelected = atEdge ("articulation panel", "Cannot change kit", [this] (int index)
                                                {
        const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;

        // A group can only be selected for a shown instrument whose articulation shares its
        // mapping with at least one other. Selecting it clears the single-articulation selection.
        if (instrument == nullptr || index < 0 || kitdocument::articulationsSharingMapping (*instrument, index).size() < 2)
            return;

        selectedArticulation = -1;
        articulationPanel.selectGroup (index); });

    articulationPanel.onOpenSoundEditor = atEdge ("articulation panel", "Cannot change kit", [this] (int index)
                                                  {
        selectArticulation (index);

        // The editor is only opened when the selection resolves to a local sound path.
        if (const auto sound = getSelectedSoundPath(); ! sound.empty() && onOpenSound)
            onOpenSound (sound); });

    articulationPanel.onPreviewArticulation = atEdge ("articulation panel", "Cannot change kit", [this] (int index)
                                                      {
        selectArticulation (index);

        if (! getSelectedSoundPath().empty() && onPreviewRequested)
            onPreviewRequested(); });

    articulationPanel.onAddArticulation = atEdge ("articulation panel", "Cannot change kit", [this] (juce::Button& anchor)
                                                  {
        if (selectedInstrument.has_value() && onAddArticulationClicked)
            onAddArticulationClicked (anchor, *selectedInstrument); });

    articulationPanel.onRemoveArticulation = atEdge ("articulation panel", "Cannot change kit", [this] (int index)
                                                     { confirmRemoveArticulation (index); });

    articulationPanel.onArticulationMappingChanged = atEdge ("articulation panel", "Cannot change kit", [this] (int index, juce::String mapping)
                                                             { updateArticulationMapping (index, mapping); });

    articulationPanel.onInstrumentRenamed = atEdge ("articulation panel", "Cannot change kit", [this] (juce::String name)
                                                    { renameInstrument (name); });

    articulationPanel.onLinkCtrlRangesChanged = atEdge ("articulation panel", "Cannot change kit", [this] (bool linked)
                                                        {
        // Changes are ignored when no instrument is selected. The current revision is passed along
        // with each one.
        if (selectedInstrument.has_value())
            setLinkCtrlRanges (*selectedInstrument, linked, revision); });

    articulationPanel.onControllerRangeChanged = atEdge ("articulation panel", "Cannot change kit", [this] (int index, int lower, int upper, bool lowerLimit)
                                                         {
        if (selectedInstrument.has_value())
            setControllerLimit (*selectedInstrument, index, lower, upper, revision, lowerLimit); });

    articulationPanel.onArticulationDragStarted = atEdge ("articulation panel", "Cannot change kit", [this] (int index, juce::Component& row, const juce::MouseEvent& event)
                                                          { makeDragDescription (index, row, event, false, {}); });

    articulationPanel.onGroupDragStarted = atEdge ("articulation panel", "Cannot change kit", [this] (int first, juce::Component& group, const juce::MouseEvent& event, const juce::ScaledImage& image)
                                                   { makeDragDescription (first, group, event, true, image); });

    // Not wrapped, because the panel needs the boolean answer directly.
    articulationPanel.isInterestedInArticulationDrag = [this] (const juce::DragAndDropTarget::SourceDetails& details)
    { return isValidArticulationDrag (details); };

    articulationPanel.onDropArticulationInList = atEdge ("articulation panel", "Cannot change kit", [this] (const juce::DragAndDropTarget::SourceDetails& details, int position)
                                                         { dropArticulationInList (details, position); });

    articulationPanel.onDropArticulationInGroup = atEdge ("articulation panel", "Cannot change kit", [this] (const juce::DragAndDropTarget::SourceDetails& details, int target)
                                                          { dropArticulationInGroup (details, target); });

    articulationPanel.onDropArticulationOutOfGroup = atEdge ("articulation panel", "Cannot change kit", [this] (const juce::DragAndDropTarget::SourceDetails& details, int position)
                                                             { dropArticulationOutOfGroup (details, position); });
}

//==============================================================================
void KitComponent::openKit (const std::filesystem::path& file)
{
    // Must run on the message thread, like every other entry point here that changes the document
    // or the components.
    JUCE_ASSERT_MESSAGE_THREAD

    // Everything that can fail happens on a document of its own, so a kit that cannot be
    // opened leaves the open one shown and editable.
    auto opened = readJsonFile (file);

    // An invalid kit throws before any state is touched.
    if (! kitdocument::validateKit (*opened))
        throw std::runtime_error ("This kit needs conversion before it can be opened");

    const auto juceFile = fileOf (file);
    // All three steps run, because each result is stored before the test. Any change they make is
    // saved back to the file before the kit is shown.
    const auto named = kitdocument::assignInstrumentNames (*opened, juceFile);
    const auto identified = kitdocument::assignInstrumentIdentities (*opened);
    const auto pictured = instrumentimages::migrateToImagePaths (*opened, juceFile);

    // A failed save throws here, still before the current kit is replaced.
    if (named || identified || pictured)
        saveKitDocument (file, *opened);

    // From this point the old kit's state is discarded: chooser, message box, selection, panel
    // states and pads.
    pictureChooser.reset();
    dismissPendingMessageBox();

    // Only a different file resets the scroll position. Reopening the same file keeps the view
    // where it was.
    const auto anotherFile = file != kitFile;
    kitFile = file;

    selectedInstrument.reset();
    panelStateInstrument.reset();
    panelStates.clear();
    selectedArticulation = -1;
    pads.clear();
    // Swap moves the opened document into place; opened then holds the old one and is destroyed
    // with it.
    document.Swap (*opened);

    // Adds a default name, and an instruments array when neither instruments nor sounds exists,
    // then validates the result again.
    requireEditableKit();
    loadKitPicture();
    setTitleQuietly (getKitName());
    rebuildSoundComponents();

    if (anotherFile)
        padViewport.setViewPosition (0, 0);
}

void KitComponent::closeKit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    pictureChooser.reset();
    dismissPendingMessageBox();

    // The owner is told to release every sound before the document and the pads are cleared.
    if (onAllSoundsReleased)
        onAllSoundsReleased();

    kitFile.clear();
    selectedInstrument.reset();
    panelStateInstrument.reset();
    panelStates.clear();
    selectedArticulation = -1;
    // The revision is advanced on close, so any revision value captured before the close no longer
    // matches.
    ++revision;
    articulationPanel.clear();
    kitPicture = {};

    // The document is left as an empty object, the same state as after construction.
    rapidjson::Document empty;
    empty.SetObject();
    document.Swap (empty);

    pads.clear();

    padViewport.setViewPosition (0, 0);
    setTitleQuietly ({});
    resized();
    repaint();
}

void KitComponent::saveKit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    requireKitFile (kitFile);
    // Identities and image paths are brought up to date before every write. requireKitFile throws
    // first when no kit file is set.
    kitdocument::assignInstrumentIdentities (document);
    instrumentimages::migrateToImagePaths (document, fileOf (kitFile));
    saveKitDocument (kitFile, document);
}

void KitComponent::requireEditableKit()
{
    // Throws for a non-object document, because the members added below need an object.
    if (! document.IsObject())
        throw std::runtime_error ("Invalid kit document");

    auto& allocator = document.GetAllocator();

    if (! document.HasMember ("name"))
    {
        // The default name comes from the file name without its extension, or is Untitled Kit when
        // there is no file.
        const auto name = kitFile.empty() ? juce::String ("Untitled Kit") : kitFileStem (kitFile);
        kitdocument::setText (document, "name", name.toStdString(), allocator);
    }

    if (! document.HasMember ("instruments") && ! document.HasMember ("sounds"))
        document.AddMember ("instruments", rapidjson::Value (rapidjson::kArrayType), allocator);

    // Validation runs after the defaults are added, so a kit that only lacked them passes.
    if (! kitdocument::validateKit (document))
        throw std::runtime_error ("This kit needs conversion before it can be edited");
}

void KitComponent::dismissPendingMessageBox()
{
    // Closing the box also clears confirmationOpen, so a new confirmation can be shown.
    pendingMessageBox.close();
    confirmationOpen = false;
}

void KitComponent::reportFailure (const char* title, const std::exception& failure) const
{
    // Does nothing when no onError handler is set.
    if (onError)
        onError (title, failure.what());
}

void KitComponent::runAtEdge (std::string_view edge, const char* title, const std::function<void()>& step) const
{
    // Failures inside step are reported through onError under the given title, and only when a
    // handler is set.
    workflowedge::run (edge, step, [this, title] (const std::string& message)
                       {
                           if (onError)
                               onError (title, message); });
}

void KitComponent::setTitleQuietly (const juce::String& text)
{
    // The setter restores updatingTitle when the function returns, even if setText throws.
    const juce::ScopedValueSetter<bool> quietly (updatingTitle, true);
    kitTitle.setText (text, juce::dontSendNotification);
}

void KitComponent::loadKitPicture()
{
    // Cleared first, so a missing or non-local picture leaves no picture instead of the previous
    // kit's.
    kitPicture = {};

    if (const auto picture = resolveStoredPath (document, "picture"); ! picture.empty())
        kitPicture = picturefiles::loadFileCached (fileOf (picture));
}

//==============================================================================
juce::String KitComponent::getKitName() const
{
    // The stored name is used only when it is text. Otherwise the file name without its extension,
    // or an empty string when there is no file.
    if (textMember (document, "name") != nullptr)
        return kiteditor::detail::textOf (document, "name");

    return kitFile.empty() ? juce::String() : kitFileStem (kitFile);
}

const rapidjson::Value* KitComponent::instrumentAt (size_t index) const
{
    if (! document.IsObject())
        return nullptr;

    const auto instruments = document.FindMember ("instruments");
    // Null when the instruments member is missing, not an array, or shorter than index. A kit that
    // only has sounds yields null here.
    if (instruments == document.MemberEnd() || ! instruments->value.IsArray() || index >= instruments->value.Size())
        return nullptr;

    return &instruments->value[static_cast<rapidjson::SizeType> (index)];
}

std::filesystem::path KitComponent::getSelectedSoundPath() const
{
    // While a group is selected there is no single sound path; getSelectedSoundPaths handles
    // groups.
    if (articulationPanel.getSelectedGroup() != -1)
        return {};

    // The selected articulation's sound takes precedence; the pad's sound is the fallback.
    if (const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr)
        if (const auto* articulations = kitdocument::articulationsOf (*instrument);
            articulations != nullptr && selectedArticulation >= 0 && static_cast<rapidjson::SizeType> (selectedArticulation) < articulations->Size())
            return resolveStoredPath ((*articulations)[static_cast<rapidjson::SizeType> (selectedArticulation)], "soundPath");

    if (const auto* pad = findSelectedPad())
        return pad->getSoundFile();

    return {};
}

std::vector<std::filesystem::path> KitComponent::getSelectedSoundPaths() const
{
    std::vector<std::filesystem::path> sounds;

    const auto addSoundOf = [this, &sounds] (const rapidjson::Value& articulation)
    {
        // Articulations without a non-empty soundPath add nothing.
        if (kiteditor::detail::hasNonEmptyText (articulation, "soundPath"))
            sounds.push_back (resolveStoredPath (articulation, "soundPath"));
    };

    const auto* selected = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;

    // The order of precedence is a selected group first, then a single articulation, then every
    // multi-selected pad.
    if (const auto group = articulationPanel.getSelectedGroup(); group != -1 && selectedInstrument.has_value())
    {
        if (const auto* articulations = selected != nullptr ? kitdocument::articulationsOf (*selected) : nullptr)
            for (const auto member : kitdocument::articulationsSharingMapping (*selected, group))
                addSoundOf ((*articulations)[member]);

        return sounds;
    }

    if (selectedArticulation >= 0 && selectedInstrument.has_value())
    {
        if (auto sound = getSelectedSoundPath(); ! sound.empty())
            sounds.push_back (std::move (sound));

        return sounds;
    }

    // For multi-selected pads, every articulation of each instrument contributes its sound.
    for (const auto& pad : pads)
        if (pad->isMultiSelected())
            if (const auto* instrument = instrumentAt (pad->getIndex()))
                if (const auto* articulations = kitdocument::articulationsOf (*instrument))
                    for (const auto& articulation : articulations->GetArray())
                        addSoundOf (articulation);

    return sounds;
}

std::vector<size_t> KitComponent::getSelectedInstrumentIndices() const
{
    std::vector<size_t> indices;

    for (const auto& pad : pads)
        if (pad->isMultiSelected())
            indices.push_back (static_cast<size_t> (pad->getIndex()));

    return indices;
}

std::filesystem::path KitComponent::getKitPicturePath() const
{
    return resolveStoredPath (document, "picture");
}

SoundComponent* KitComponent::findSelectedPad() const
{
    // The pad of the selected instrument wins; otherwise the first multi-selected pad; otherwise
    // null.
    if (selectedInstrument.has_value())
        for (const auto& pad : pads)
            if (pad->getIndex() == *selectedInstrument)
                return pad.get();

    for (const auto& pad : pads)
        if (pad->isMultiSelected())
            return pad.get();

    return nullptr;
}

void KitComponent::refreshSoundName (const std::filesystem::path& soundFile, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& pad : pads)
    {
        if (pad->getSoundFile() != soundFile)
            continue;

        // An instrument with its own non-empty name keeps it; the sound's name is only shown for
        // unnamed instruments.
        if (const auto* instrument = instrumentAt (pad->getIndex()); instrument != nullptr && kiteditor::detail::textOf (*instrument, "name").isNotEmpty())
            continue;

        pad->setInstrumentName (name);

        if (selectedInstrument == pad->getIndex())
            articulationPanel.setInstrumentName (name);
    }

    const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;
    const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;

    // Articulation names are only updated while the panel shows the selected instrument's own
    // state.
    if (articulations == nullptr || ! articulationPanel.hasInstrument() || panelStateInstrument != selectedInstrument)
        return;

    const auto shown = static_cast<int> (articulationPanel.getEntries().size());

    // Bounded by both counts, so a panel that shows fewer entries than the document holds is never
    // indexed past its end.
    for (int i = 0; i < static_cast<int> (articulations->Size()) && i < shown; ++i)
    {
        if (resolveStoredPath ((*articulations)[static_cast<rapidjson::SizeType> (i)], "soundPath") != soundFile)
            continue;

        articulationPanel.setArticulationName (i, name);

        if (i == articulationPanel.getSelectedArticulation())
            articulationPanel.updateToolbar();
    }
}

void KitComponent::refreshSoundTrackNames (const std::filesystem::path& soundFile, juce::StringArray trackNames)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& pad : pads)
        if (const auto* instrument = instrumentAt (pad->getIndex()))
            if (const auto* articulations = kitdocument::articulationsOf (*instrument))
                if (kitdocument::anyArticulationUsesSound (articulations->Begin(), articulations->End(), kitFile, soundFile))
                    pad->setTrackNames (trackNames);

    // The panel's track names are synced after the pads, including when no pad matched.
    syncPanelTrackNames();
}

//==============================================================================
std::filesystem::path KitComponent::resolveKitPath (const std::filesystem::path& stored) const
{
    // Someone else's kit can name a server or a device, which no file call may touch.
    if (! kitdocument::isLocalStoredPath (kalvor::studio::genericUtf8Of (stored)))
        return {};

    // Relative paths are resolved against the kit's folder. Empty and absolute paths, or any path
    // while no kit file is set, are returned as stored.
    if (stored.empty() || stored.is_absolute() || kitFile.empty())
        return stored;

    return kitFile.parent_path() / stored;
}

std::filesystem::path KitComponent::resolveStoredPath (const rapidjson::Value& object, const char* key) const
{
    // A missing or non-text member, or a non-local stored text, yields an empty path.
    const auto* member = textMember (object, key);
    if (member == nullptr)
        return {};

    const std::string_view text { member->GetString(), member->GetStringLength() };
    return kitdocument::isLocalStoredPath (text) ? resolveKitPath (kitdocument::pathFromStoredText (text)) : std::filesystem::path();
}

std::filesystem::path KitComponent::makeKitRelativePath (const std::filesystem::path& chosen) const
{
    // Without a kit file there is no folder to be relative to, so the chosen path is returned
    // unchanged.
    if (kitFile.empty() || chosen.empty())
        return chosen;

    try
    {
        const auto canonicalChosen = kalvor::studio::platform::weaklyCanonical (chosen);
        const auto canonicalFolder = kalvor::studio::platform::weaklyCanonical (kitFile.parent_path());

        // Both sides are made canonical first, so links and dot segments do not defeat the
        // comparison. An empty result, or a filesystem error, falls back to the chosen path.
        auto relative = kalvor::studio::lexicallyRelative (canonicalChosen, canonicalFolder);
        return relative.empty() ? chosen : relative;
    }
    catch (const std::filesystem::filesystem_error&)
    {
        return chosen;
    }
}

juce::String KitComponent::readSoundDisplayName (const std::filesystem::path& soundFile)
{
    // With no sound file, a fixed placeholder is returned without reading anything.
    if (soundFile.empty())
        return "No sound assigned";

    // The name stored in the sound project is preferred; the file name without its extension is
    // used when the summary has none.
    return kiteditor::detail::readSoundProjectSummary (soundFile).name.value_or (kiteditor::detail::fileNameWithoutExtension (soundFile));
}
