#pragma once

#include "app/ScopedMessageBox.h"
#include "kiteditor/ArticulationPanel.h"
#include "kiteditor/SoundComponent.h"
#include "ui/style/KitViewStyleLookAndFeel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <rapidjson/document.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** The kit editor's view and the only owner of the open kit.

    It holds the kit as one RapidJSON document with the path of its kit file, shows one pad
    per instrument in a scrolling grid beside the articulation panel of the selected
    instrument, and carries out every edit of the kit. There is no separate model and no
    undo: an edit is validated and written to the kit file before it counts, so the file on
    disk equals the document after every successful edit. Edits either commit a deep copy
    (the document stays as it was when the write fails) or change the document in place
    and save it.

    Every rebuild of the pads advances the edit revision; drags, confirmations and file
    chooser results carry the revision they were started at and are dropped when it
    changed. Pads live from one rebuild to the next, so nothing keeps a pad across an edit.

    The owner (the main screen) installs the callbacks below, opens and closes kits and
    reads the getters; failures of edits reach it only through onError. Message thread
    only. */
class KitComponent : public juce::Component,
                     public juce::DragAndDropContainer,
                     private juce::Timer
{
public:
    /** The draggable bar between the pads and the articulation panel. */
    class PanelDivider : public juce::Component
    {
    public:
        PanelDivider() = default;

        /** The x position the divider was dragged to, in the kit view's coordinates. */
        std::function<void (int x)> onDrag;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        int dragStartX = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDivider)
    };

    /** The pads' viewport; plain arrow keys pass through it to the kit view, which moves
        the selection with them. */
    class PadViewport : public juce::Viewport
    {
    public:
        PadViewport() = default;

        bool keyPressed (const juce::KeyPress&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadViewport)
    };

    /** Leaves no kit open. */
    KitComponent();
    ~KitComponent() override;

    //==============================================================================
    // The owner's callbacks; each is called only when set.

    /** The add card was clicked; the owner offers its ways of adding an instrument. */
    std::function<void (juce::Button& addCard)> onAddInstrumentClicked;
    /** The panel's add button was clicked while an instrument is selected. */
    std::function<void (juce::Button& anchor, size_t instrument)> onAddArticulationClicked;
    /** The kit picture button was clicked; the owner chooses a picture for setKitPicture. */
    std::function<void (juce::Button& pictureButton)> onKitPictureClicked;
    /** Open this sound project (absolute path) in the sound editor. */
    std::function<void (const std::filesystem::path& soundProject)> onOpenSound;
    /** Preview the sound of getSelectedSoundPath on the channel of findSelectedPad. */
    std::function<void()> onPreviewRequested;
    /** A sound stopped being of interest (its pad was deselected or it left the kit). */
    std::function<void (const std::filesystem::path& soundProject)> onSoundReleased;
    /** The kit was closed: every preview may go. */
    std::function<void()> onAllSoundsReleased;
    /** The kit's new name was saved. */
    std::function<void (const juce::String& name)> onKitRenamed;
    /** An edit failed: a title beginning with "Cannot " and the reason. */
    std::function<void (const std::string& title, const std::string& message)> onError;

    //==============================================================================
    // Opening, closing and saving.

    /** Opens a kit file: reads, validates and completes it (names, identities, picture
        files), writes it back once when the completion changed it, and shows it. Throws
        std::runtime_error with the user's sentence; the view is then unchanged. Opening
        the file that is open keeps the grid's scroll position; another one scrolls to the
        top. */
    void openKit (const std::filesystem::path& file);

    /** Closes the open kit; the view shows no kit. */
    void closeKit();

    /** Completes the open document (identities, picture files) and writes it. Throws
        std::runtime_error with the user's sentence. Rebuilds no view. */
    void saveKit();

    /** The guard of opening and of most edits: fills in a missing "name" and
        "instruments" in memory, then throws "Invalid kit document", the validator's
        message, or "This kit needs conversion before it can be edited". */
    void requireEditableKit();

    //==============================================================================
    // What the owner reads.

    /** The document's "name" when it is text (also when empty), else the kit file's name
        without its extension, else empty. */
    juce::String getKitName() const;
    /** The selected articulation's sound, else the sound of the selected (or first marked)
        pad; empty while a group is selected or nothing applies. Absolute when the kit has
        a file. */
    std::filesystem::path getSelectedSoundPath() const;
    /** The sounds of the selected group, of the selected articulation, or of every
        articulation of the marked pads, in that order of precedence. */
    std::vector<std::filesystem::path> getSelectedSoundPaths() const;
    /** The instrument indices of the marked pads, in pad order. */
    std::vector<size_t> getSelectedInstrumentIndices() const;
    /** The kit's "picture" resolved against the kit folder; empty when it has none. */
    std::filesystem::path getKitPicturePath() const;
    /** The pad of the selected instrument, else the first marked pad, else null. */
    SoundComponent* findSelectedPad() const;

    /** Shows a sound's new name on the pads and panel rows that use it, unless a pad's
        instrument has a name of its own. The document is not changed. */
    void refreshSoundName (const std::filesystem::path& soundFile, juce::String name);
    /** Gives the pads whose instrument uses the sound its new track names. */
    void refreshSoundTrackNames (const std::filesystem::path& soundFile, juce::StringArray trackNames);

    /** The edit revision: advanced by every rebuild of the pads, closing the kit and the
        edits that refresh without a rebuild. */
    std::uint64_t getRevision() const noexcept { return revision; }
    /** The open kit; an empty object when none is open. */
    const rapidjson::Document& getDocument() const noexcept { return document; }
    /** The open kit file; empty when no kit is open. */
    const std::filesystem::path& getKitFile() const noexcept { return kitFile; }

    //==============================================================================
    // Appearance edits. None throws: failures go to onError under the edit's title.

    /** Renames the kit to the trimmed text; a blank text writes nothing and shows the
        kit's name again. */
    void renameKit (juce::String name);
    /** Writes the colour on the instrument's representative articulation (nothing for an
        instrument without articulations). */
    void setInstrumentColour (std::uint64_t instrument, juce::Colour colour);
    /** Shows a built-in picture, "none", or (empty key) the default for the instrument's
        name, writing the built-in picture into the kit folder when missing. */
    void setInstrumentImage (std::uint64_t instrument, juce::String key);
    /** Opens the instrument picture chooser; its choice is applied only while the
        revision and the kit file are those of the launch. */
    void chooseInstrumentPicture (std::uint64_t instrument);
    /** Copies a picture (trimmed, at most 1024 pixels on its larger side) into
        "images/custom/" as PNG and makes it the instrument's picture. True when it did. */
    bool copyInstrumentPicture (std::uint64_t instrument, const std::filesystem::path& chosenFile);
    /** Shows an instrument's picture on its pad, from the file its "imagePath" names. */
    void applyInstrumentImage (SoundComponent& pad, const rapidjson::Value& instrument) const;
    /** Makes the file the kit's background picture, referred to where it is (not copied). */
    void setKitPicture (const std::filesystem::path& pictureFile);

    //==============================================================================
    // Adding sound projects. The main screen calls these; none throws.

    /** One sound of a captured controller group: its sound project and the MIDI controller
        value (0 to 127) it was captured at, when the capture set one. */
    struct CapturedControllerSound
    {
        std::filesystem::path soundFile;
        std::optional<std::int32_t> controllerValue;
    };

    /** Makes the sound project a new articulation of the instrument, selects it and marks
        its pad. False after a failure reported under "Cannot add articulation". */
    bool addArticulation (size_t instrument, const std::filesystem::path& soundFile);

    /** Makes the sound project a new instrument with one articulation, named after the
        project. False after a failure reported under "Cannot add sound"; true also when
        only the refresh of the pads failed ("Cannot refresh kit view"). */
    bool addSoundAsInstrument (const std::filesystem::path& soundFile);

    /** Commits one captured sound into the instrument of that name (trimmed, letter case
        ignored; a new instrument when none has it) with the mapping, or, without one, the
        shared mapping group. A non-empty controller group (the sounds of this mapping
        captured so far, this one included) orders the group's sounds by controller value
        and gives them ranges from the values. The kit file is written before the document
        changes. Reports nothing itself: false with the reason in failureText (when given). */
    bool addCapturedSounds (const std::filesystem::path& soundFile,
                            juce::String instrumentName,
                            juce::String mapping,
                            std::vector<CapturedControllerSound> controllerGroup,
                            juce::String* failureText,
                            juce::String sharedGroup);

    //==============================================================================
    // Edits of articulations and instruments. None throws: a failure is reported through
    // onError under the edit's title, and a stale or out-of-range request does nothing.
    // The revision arguments are the revision the request was started at; an edit whose
    // revision is not the current one does nothing. The bool results say whether the kit
    // was changed and written.

    /** The mapping of the selected instrument's articulation, and of every articulation it
        shares that mapping with, becomes the trimmed text. */
    void updateArticulationMapping (int articulation, juce::String mapping);
    /** Renames the selected instrument to the trimmed text; a blank or unchanged name shows
        the stored one again. */
    void renameInstrument (juce::String name);
    /** Asks in a box whether to remove the selected instrument's articulation. */
    void confirmRemoveArticulation (int articulation);
    /** Removes an articulation; its group closes over the gap. */
    void removeArticulation (size_t instrument, int articulation);
    /** Asks in a box whether to remove the marked pads' instruments; true when the key
        press was used (a box opened, or one was open already). */
    bool confirmRemoveSelectedSounds();
    /** Removes the instruments (duplicates once); marks and selection follow the ones that
        stay. */
    void removeInstruments (std::vector<size_t> instruments);
    /** Moves an instrument to the place of the pad at grid position dropPad. */
    void moveInstrument (size_t instrument, size_t dropPad);
    /** Stores whether boundary moves spread to every group of the instrument. */
    bool setLinkCtrlRanges (size_t instrument, bool link, std::uint64_t expectedRevision);
    /** Moves one edge of an articulation's controller range (lowerEdge: the lower one) to
        lower or upper; the neighbours follow, within their limits. */
    bool setControllerLimit (size_t instrument, int articulation, int lower, int upper, std::uint64_t expectedRevision, bool lowerEdge);

    /** The articulation leaves its shared group with an empty mapping and goes before the
        articulation at `position` in display order (the count: at the end). */
    bool ungroupArticulation (std::uint64_t instrument, int articulation, std::uint64_t expectedRevision, int position);
    /** The dragged articulation joins the target's mapping (or a new group name when
        neither has one) right after it, taking the upper half of the target's range. */
    bool shareArticulationMapping (std::uint64_t instrument, int dragged, int target, std::uint64_t expectedRevision);
    /** Moves one articulation before `position`; within each group the ranges stay with the
        places. */
    bool reorderArticulations (std::uint64_t instrument, int articulation, int position, std::uint64_t expectedRevision);
    /** Moves the articulation's whole group, as one block, before `position`. */
    bool reorderSharedMapping (std::uint64_t instrument, int articulation, int position, std::uint64_t expectedRevision);
    /** Moves one articulation, or its whole group, to another instrument; an instrument left
        without articulations leaves the kit. The destination is selected and marked. */
    bool moveArticulationToInstrument (std::uint64_t source, int articulation, std::uint64_t destination, std::uint64_t expectedRevision, bool wholeGroup);

    /** Rebuilds the pads and gives each new pad the track names and preview channel of the
        pad that had its position before. */
    void rebuildSoundComponentsKeepingState();
    /** Shows the document's controller ranges of the instrument in the panel's strips,
        when it is the selected instrument. */
    void refreshArticulationRanges (std::uint64_t instrument);

    //==============================================================================
    // Articulation drag and drop. The panel starts drags; the panel and the pads ask
    // whether to accept one and hand over drops, which run later on the message loop and
    // are checked again there.

    /** Starts dragging the selected instrument's articulation (wholeGroup: its group, drawn
        with the image) from a row or group header of the panel. */
    void makeDragDescription (int articulation, juce::Component& source, const juce::MouseEvent& event, bool wholeGroup, const juce::ScaledImage& dragImage);
    /** True while the drag is one of this view's, from a row or header still in the panel,
        of the selected instrument at the current revision. */
    bool isValidArticulationDrag (const juce::DragAndDropTarget::SourceDetails& details) const;
    /** A valid drag that may move to that (other, existing) instrument. */
    bool canDropArticulationOnInstrument (const juce::DragAndDropTarget::SourceDetails& details, std::uint64_t instrument) const;
    void dropArticulation (const juce::DragAndDropTarget::SourceDetails& details, std::uint64_t instrument);
    void dropArticulationInList (const juce::DragAndDropTarget::SourceDetails& details, int position);
    void dropArticulationInGroup (const juce::DragAndDropTarget::SourceDetails& details, int articulation);
    void dropArticulationOutOfGroup (const juce::DragAndDropTarget::SourceDetails& details, int position);

    //==============================================================================
    // The pad grid and the selection.

    /** Recreates every pad from the document, keeping the marks by instrument index, and
        refills the panel. Advances the revision. */
    void rebuildSoundComponents();

    /** Columns of a grid of that width: (width + 8) / 252, clamped to 1..8. */
    static int columnsForWidth (int width);
    /** Width of a card in a grid of that width and column count (at least 1). */
    static int cardWidthFor (int width, int columns);
    /** Five eighths of the card width, clamped to 176..240. */
    static int cardHeightForWidth (int cardWidth);
    /** Where instrument indices go when the instrument `from` moves to `to`. */
    static std::uint64_t indexAfterMove (std::uint64_t from, std::uint64_t to, std::uint64_t index);

    /** The cell of a grid position inside the pad content. */
    juce::Rectangle<int> padBounds (int index) const;
    /** The grid position a point of the pad content belongs to: the cell within 4 pixels
        around it, else the nearest cell's centre; 0 without pads. */
    int padIndexAt (juce::Point<int> point) const;
    /** Selects the pad at a grid position (clamped) and scrolls it into view. */
    void selectPadAt (int index);
    /** Arrow-key navigation; true when the key was handled. */
    bool moveSelectionByKey (const juce::KeyPress& key);
    /** Position of the selected instrument's pad, else of the first marked pad, else -1. */
    int selectedPadIndex() const;
    /** The preview channel of findSelectedPad, 0 when there is none. */
    int selectedPreviewTrack() const;

    /** Marks the pad and makes its instrument the selected one; without extend every other
        marked pad is deselected. */
    void selectPad (SoundComponent& pad, bool extend);
    /** Unmarks the pad, releases its sounds and, when its instrument was selected, selects
        the first pad still marked. */
    void deselectPad (SoundComponent& pad);

    //==============================================================================
    // The articulation panel.

    /** Refills the panel for the selected instrument, or clears it and the selection. */
    void showInstrumentInPanel();
    /** Stores the panel's expanded groups and scroll position for the instrument it shows. */
    void rememberPanelState();
    /** Gives the panel's entries the preview channels of the selected instrument's pad. */
    void syncPanelTrackNames();
    /** Selects an articulation of the selected instrument (ignored outside it). */
    void selectArticulation (int index);

    //==============================================================================
    // Paths and names.

    /** A stored path resolved against the kit folder: unchanged when empty, absolute, or
        when no kit file is set; empty, naming no file, when it may not be opened here (a
        network or device path, kitdocument::isLocalStoredPath). */
    std::filesystem::path resolveKitPath (const std::filesystem::path& stored) const;
    /** The path the kit stores as object[key], resolved as resolveKitPath does; empty
        without one. The text is judged as it is stored, before a path is made of it: the
        path need not show a share (Debian's mingw C++ library reads "//host/share/x" as
        "/host/share/x", which the kit folder then takes in). */
    std::filesystem::path resolveStoredPath (const rapidjson::Value& object, const char* key) const;
    /** A chosen file relative to the kit folder when a relative path exists; otherwise,
        or without a kit file, unchanged. */
    std::filesystem::path makeKitRelativePath (const std::filesystem::path& chosen) const;
    /** The name shown for an articulation's sound: "No sound assigned" without a path, the
        project's "name", else the file's name without its extension. */
    static juce::String readSoundDisplayName (const std::filesystem::path& soundFile);

    /** Closes the open remove confirmation, if any. */
    void dismissPendingMessageBox();

    //==============================================================================
    // Read-only views of the parts, for the owner's layout and for tests.

    const std::vector<std::unique_ptr<SoundComponent>>& getPads() const noexcept { return pads; }
    ArticulationPanel& getArticulationPanel() noexcept { return articulationPanel; }
    PadViewport& getPadViewport() noexcept { return padViewport; }
    juce::Component& getPadContent() noexcept { return padContent; }
    PanelDivider& getDivider() noexcept { return divider; }
    juce::Label& getKitTitle() noexcept { return kitTitle; }
    juce::TextButton& getPictureButton() noexcept { return pictureButton; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    const juce::Image& getKitPicture() const noexcept { return kitPicture; }
    std::optional<size_t> getSelectedInstrument() const noexcept { return selectedInstrument; }
    int getSelectedArticulation() const noexcept { return selectedArticulation; }
    const std::vector<ArticulationPanel::ViewState>& getPanelStates() const noexcept { return panelStates; }
    int getCardHeight() const noexcept { return cardHeight; }
    double getArticulationPanelShare() const noexcept { return articulationPanelShare; }
    bool isConfirmationOpen() const noexcept { return confirmationOpen; }
    /** The running instrument picture chooser, if any. */
    juce::FileChooser* getPictureChooser() const noexcept { return pictureChooser.get(); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    /** The gap between cards, across and down. */
    static constexpr int cardGap = 8;

    void timerCallback() override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;

    void connectPanelCallbacks();
    void connectPadCallbacks (SoundComponent& pad);
    void scrollWhileDraggingPad (SoundComponent& pad, juce::Point<int> point);
    void dividerDragged (int x);
    void setTitleQuietly (const juce::String& text);
    void loadKitPicture();
    std::unique_ptr<juce::FileChooser> makeInstrumentPictureChooser();
    void reportFailure (const char* title, const std::exception& failure) const;
    bool handleKey (const juce::KeyPress& key);
    void scrollForDrag();
    /** Runs a step at one of the view's edges (a key, a button, a drop, a box's answer, a
        posted step; app/WorkflowEdge.h): what it throws is logged and goes to onError under
        the title, and the view goes on. */
    void runAtEdge (std::string_view edge, const char* title, const std::function<void()>& step) const;
    /** The step as a callback, with whatever arguments it takes, that runs it at an edge. */
    template <typename Step>
    auto atEdge (const char* edge, const char* title, Step step) const
    {
        return [this, edge, title, step = std::move (step)] (auto&&... arguments)
        { runAtEdge (edge, title, [&]
                     { step (std::forward<decltype (arguments)> (arguments)...); }); };
    }
    /** The "imagePath" texts of the instruments, for removeUnusedDefaultPictures. */
    std::vector<std::string> picturePathsOf (const std::vector<const rapidjson::Value*>& instruments) const;
    /** Once instruments are gone from the saved kit: deletes each built-in picture file of
        theirs ("images/default/<key>.png") that no instrument of the kit shows any more.
        The studio writes those again whenever one is needed; pictures the user chose stay. */
    void removeUnusedDefaultPictures (const std::vector<std::string>& picturePaths) const;
    std::vector<ArticulationPanel::Entry> panelEntriesFor (size_t instrument, const SoundComponent* pad) const;
    const rapidjson::Value* instrumentAt (size_t index) const;

    /** A pad's preview state: its track names and preview channel. */
    using PadPreviewState = std::pair<juce::StringArray, int>;
    std::vector<PadPreviewState> padPreviewStates (std::optional<size_t> skippedPad = std::nullopt) const;
    void restorePadPreviewStates (const std::vector<PadPreviewState>& states);
    /** Unmarks every pad, so that a rebuild restores no mark by old instrument indices. */
    void unmarkAllPads();
    /** Marks the pads of these instrument indices (ignoring those without a pad). */
    void markPads (const std::vector<size_t>& instruments);
    /** Scrolls the pad grid vertically, to x = 0, so that the cell of the position shows. */
    void scrollPadIntoView (int position);
    /** Lets the panel take the keyboard focus after an edit of the instrument it shows. */
    void focusPanelIfShowing (std::uint64_t instrument);
    bool isInsideArticulationPanel (const juce::Component& component) const;
    /** Writes an edited copy of the document and swaps it in, selects the articulation
        when the instrument is the selected one and rebuilds the pads keeping their preview
        state. False, with the failure reported under the title, when the write failed. */
    bool commitArticulationEdit (rapidjson::Document& copy, const char* failureTitle, std::uint64_t instrument, int articulationToSelect);
    /** Posts a drop to the message loop; it runs only while the drag is still valid. */
    void postDrop (const juce::DragAndDropTarget::SourceDetails& details, std::function<void (KitComponent&, std::uint64_t instrument, int articulation, std::uint64_t revision, bool wholeGroup)> drop);

    KitViewStyle::LookAndFeel lookAndFeel;
    juce::Component padContent;
    PadViewport padViewport;
    ArticulationPanel articulationPanel;
    std::vector<ArticulationPanel::ViewState> panelStates;
    std::optional<size_t> panelStateInstrument;
    PanelDivider divider;
    double articulationPanelShare = 0.25;
    int selectedArticulation = -1;
    std::uint64_t revision = 0;
    std::optional<juce::DragAndDropTarget::SourceDetails> currentDragDetails;
    std::optional<juce::MouseInputSource> dragMouseSource;
    std::filesystem::path kitFile;
    std::optional<size_t> selectedInstrument;
    rapidjson::Document document;
    std::vector<std::unique_ptr<SoundComponent>> pads;
    juce::Image kitPicture;
    juce::Label kitTitle;
    bool updatingTitle = false;
    int cardHeight = 144;
    juce::TextButton pictureButton;
    juce::TextButton addButton;
    kalvor::studio::ScopedMessageBox pendingMessageBox;
    bool confirmationOpen = false;
    std::unique_ptr<juce::FileChooser> pictureChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitComponent)
};
