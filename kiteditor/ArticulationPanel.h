#pragma once

#include "ui/style/KitViewStyleLookAndFeel.h"

#include <cstdint>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

/** The kit view's right-hand panel: the selected instrument's articulations as a
    scrolling list of rows, articulations that share a mapping gathered in collapsible
    group boxes whose members carry controller-range strips, and above them the editable
    instrument name, the articulation count and an icon toolbar.

    The panel never reads or writes the kit. The kit view fills it with plain values and
    hears every request through the sixteen callbacks; it keeps only the view state the
    kit does not hold (selection, expanded groups, scroll position, drop indicator) and
    its working copy of the controller ranges while a limit moves.

    Every refill replaces the rows and groups and advances a generation; rows, groups and
    strips carry the generation they were built with, so an event from an old one finds
    itself stale and does nothing. Callbacks run on copies, so a callback may refill the
    panel. Message thread only. */
class ArticulationPanel : public juce::Component,
                          public juce::DragAndDropTarget
{
public:
    /** One articulation as the panel shows it. */
    struct Entry
    {
        /** The name of the articulation's sound; empty when it has none. */
        juce::String soundName;
        /** The articulation's "soundPath" text; empty means no sound assigned. */
        juce::String soundPath;
        /** The articulation's "mapping" text. */
        juce::String mapping;
        /** The colour of the row's marker bar. */
        juce::Colour colour;
        /** The sound's track names, offered as preview channels. */
        juce::StringArray trackNames;
        /** Index into trackNames of the channel chosen on the instrument pad. */
        int previewChannel = 0;
        /** The controller range in whole percent, when hasCtrlRange. */
        int ctrlLower = 0;
        int ctrlUpper = 100;
        bool hasCtrlRange = false;
        /** The articulation's "mappingGroup" text. */
        juce::String mappingGroup;
    };

    /** What the kit view keeps per instrument between refills. */
    struct ViewState
    {
        /** Mapping keys of the groups shown expanded. */
        juce::StringArray expandedGroups;
        /** The list's scroll position. */
        juce::Point<int> viewPosition;
    };

    /** What runAction does after selecting the articulation. */
    enum class Action
    {
        select = 0,
        openSoundEditor = 1,
        preview = 2,
        remove = 3
    };

    class Row;
    class Group;
    class Toolbar;

    ArticulationPanel();
    ~ArticulationPanel() override;

    //==============================================================================
    /** A row was selected by the user (not by selectArticulation). */
    std::function<void (int articulation)> onArticulationSelected;
    /** A group box or its collapse button was pressed. */
    std::function<void (int firstArticulation)> onGroupSelected;
    /** Return, a double click or the toolbar asked to open the sound editor. */
    std::function<void (int articulation)> onOpenSoundEditor;
    /** Space or the toolbar asked to preview. */
    std::function<void (int articulation)> onPreviewArticulation;
    /** Backspace, Delete or the toolbar asked to remove (the kit view confirms). */
    std::function<void (int articulation)> onRemoveArticulation;
    /** A row's mapping box, or a group's (reported for its first articulation), changed. */
    std::function<void (int articulation, juce::String mapping)> onArticulationMappingChanged;
    /** The name label was changed to another name. */
    std::function<void (juce::String name)> onInstrumentRenamed;
    /** The toolbar's add button was clicked; the button is the anchor for a menu. */
    std::function<void (juce::Button& anchor)> onAddArticulation;
    /** A row was dragged past the threshold. */
    std::function<void (int articulation, juce::Component& row, const juce::MouseEvent&)> onArticulationDragStarted;
    /** A group header was dragged past the threshold; the image shows the header. */
    std::function<void (int firstArticulation, juce::Component& group, const juce::MouseEvent&, const juce::ScaledImage& image)> onGroupDragStarted;
    /** Whether the kit view accepts a drag that hovers over the list. */
    std::function<bool (const juce::DragAndDropTarget::SourceDetails&)> isInterestedInArticulationDrag;
    /** A drop between rows: the dragged item goes before `position` (or to the end). */
    std::function<void (const juce::DragAndDropTarget::SourceDetails&, int position)> onDropArticulationInList;
    /** A drop onto an articulation or group header: share its mapping. */
    std::function<void (const juce::DragAndDropTarget::SourceDetails&, int articulation)> onDropArticulationInGroup;
    /** A grouped articulation dropped outside every group box. */
    std::function<void (const juce::DragAndDropTarget::SourceDetails&, int position)> onDropArticulationOutOfGroup;
    /** A controller limit was committed; lower and upper are the articulation's range. */
    std::function<void (int articulation, int lower, int upper, bool lowerLimit)> onControllerRangeChanged;
    /** The Link CTRL ranges button was toggled. */
    std::function<void (bool linked)> onLinkCtrlRangesChanged;

    //==============================================================================
    /** Shows an instrument: rebuilds every row and group and restores the view state. */
    void setInstrument (juce::String name, std::vector<Entry> entries, std::vector<juce::String> mappingChoices, int selectedArticulation, ViewState viewState);
    /** Shows no instrument. */
    void clear();
    /** Shows another instrument name (an open name editor is discarded). */
    void setInstrumentName (juce::String name);
    void setArticulationName (int articulation, juce::String name);
    void setArticulationMapping (int articulation, juce::String mapping);
    /** The preview channels of an articulation; the channel is kept within the names. */
    void setPreviewChannels (int articulation, juce::StringArray trackNames, int previewChannel);
    void setArticulationRange (int articulation, int lower, int upper);
    /** Pushes every group member's range into its row and strip, filling missing ranges
        with the even split. */
    void refreshControllerRanges();
    /** Sets the Link CTRL ranges button without reporting it. */
    void setLinkCtrlRanges (bool linked);
    void selectArticulation (int articulation);
    /** Selects the group that holds the articulation. */
    void selectGroup (int articulation);
    /** Enables, names and explains the toolbar buttons for the selection. */
    void updateToolbar();
    ViewState getViewState() const;
    /** The first articulation of the selected group; -1 when none. */
    int getSelectedGroup() const noexcept { return selectedGroup; }
    /** The selected articulation; -1 when none. */
    int getSelectedArticulation() const noexcept { return selectedArticulation; }
    bool hasInstrument() const noexcept { return instrumentShown; }
    /** The entries as shown, with the working copy of the controller ranges. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    /** Advances with every refill. */
    std::uint64_t getGeneration() const noexcept { return generation; }
    /** True while a drag shows a drop line or a drop target. */
    bool hasDropIndicator() const noexcept { return dropPosition >= 0 || dropLine >= 0 || dropTarget >= 0; }
    /** Removes the drop indicator. */
    void clearDropIndicator();
    /** Scrolls the list when the pointer is near its edge during a drag and moves the
        drop indicator; true when it scrolled. */
    bool autoScrollForDrag (const juce::DragAndDropTarget::SourceDetails& details, juce::Point<int> screenPosition);

    /** The mapping key that groups an entry: "mapping:" + mapping, else "group:" +
        mappingGroup, else empty (never grouped). */
    static juce::String entryMappingKey (const Entry& entry);

    //==============================================================================
    // Called by rows, group boxes and strips with the generation they were built with.

    /** Selects the articulation and then opens, previews or removes it. */
    void runAction (std::uint64_t callerGeneration, int articulation, Action action);
    /** True when an instrument is shown, the generation is the panel's and the
        articulation is one of its entries. */
    bool isCurrent (std::uint64_t callerGeneration, int articulation) const;
    void groupClicked (std::uint64_t callerGeneration, int articulation);
    void rowMappingChanged (std::uint64_t callerGeneration, int articulation, juce::String mapping);
    /** A limit of the articulation's range was moved (previewed) or committed. */
    void controllerLimitMoved (std::uint64_t callerGeneration, int articulation, bool lowerLimit, int value, bool commit);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    struct HeaderLayout
    {
        juce::Rectangle<int> title;
        juce::Rectangle<int> count;
        juce::Rectangle<int> toolbar;
        int height = 0;
    };

    HeaderLayout computeHeaderLayout (int width, int count, int toolbarWidth) const;
    int toolbarWidth() const;
    void rebuildGroups (const juce::StringArray& expandedGroups);
    void updateGroupHighlights();
    void prepareNameEditor();
    void renameFromLabel();
    Group* groupOf (int articulation) const;
    juce::Component* rowComponent (int articulation) const;
    void repaintList();

    // Drag and drop over the list.
    int draggedArticulation (const SourceDetails&) const;
    bool isGroupBox (const juce::Component*) const;
    bool isInsideList (juce::Point<int> panelPosition) const;
    bool isCandidate (int articulation, const juce::String& draggedKey, int dragged) const;
    int dropTargetArticulation (const SourceDetails&);
    bool isOutOfGroupDrop (const SourceDetails&) const;
    int dropInsertPosition (const SourceDetails&);
    void updateDropIndicator (const SourceDetails&);

    KitViewStyle::LookAndFeel lookAndFeel;
    juce::Component content;
    juce::Viewport viewport;
    juce::Label nameLabel;
    std::unique_ptr<Toolbar> toolbar;
    juce::String instrumentName;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::unique_ptr<Group>> groups;
    std::vector<int> visibleRows;
    std::vector<juce::String> mappingChoices;
    std::uint64_t generation = 0;
    int selectedArticulation = -1;
    int selectedGroup = -1;
    int dropPosition = -1;
    int dropLine = -1;
    int dropTarget = -1;
    bool instrumentShown = false;
    int headerHeight = 64;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArticulationPanel)
};
