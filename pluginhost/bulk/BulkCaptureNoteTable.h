#pragma once

#include "pluginhost/bulk/BulkCaptureInstrument.h"
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "pluginhost/screens/CaptureTable.h"
#include "pluginhost/screens/RowDragController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kalvor::pluginhost
{
    namespace detail
    {
        class EnabledToggle;
    }

    /** The instrument table of the bulk capture page: one row per sound to capture, rows
        that share one articulation mapping gathered under a collapsible group header. The
        user edits names, articulations, MIDI notes and CC values in place, switches rows
        on and off, adds, removes and auditions rows, reorders rows and groups by dragging
        and drops a row onto another to share its mapping. The table owns the edited list
        (getInstruments, setInstruments), reports every user edit through onChange, checks
        the list after every change and marks the cells a problem concerns; every pad gets
        a stable colour strip. Message thread only. */
    class BulkCaptureNoteTable : public juce::Component,
                                 private RowDragController::Table
    {
    public:
        class NoteViewport;
        class Actions;
        class Row;
        class Group;
        class DragGrip;

        static constexpr int headerHeight = 28;
        static constexpr int rowHeight = 40;
        static constexpr int groupHeaderHeight = 60;

        /** Empty, editable, controller step 10. */
        BulkCaptureNoteTable();
        ~BulkCaptureNoteTable() override;

        /** Called after every edit the user makes in the table. */
        std::function<void()> onChange;

        /** Asked to play the row's note (and CC value) without recording it. */
        std::function<void (const BulkCaptureInstrument&)> onAudition;

        /** Replaces the rows (names trimmed); every group shows collapsed. No onChange. */
        void setInstruments (std::vector<BulkCaptureInstrument> newInstruments);
        std::vector<BulkCaptureInstrument> getInstruments() const;

        /** Read-only while false: ends any drag and disables the actions, "Enable all
            instruments" and every row and group. No onChange. */
        void setEditable (bool shouldBeEditable);
        bool isEditable() const noexcept { return editable; }

        /** The step of every row's CC pop-up, clamped to 1..127. No onChange. */
        void setControllerStepSize (int newStepSize);
        int getControllerStepSize() const noexcept { return controllerStepSize; }

        /** The width the columns need without squeezing. */
        int getPreferredWidth() const;

        /** Takes the actions row ("Add instrument") out of the table's own layout, for the
            page to place; the table keeps owning it. */
        Actions& detachActions();

        /** Ends a row or group drag in progress (or a pending press) and voids a posted
            drop. */
        void cancelRowDrag();

        /** The text without leading and trailing white space, no-break spaces (U+00A0) or
            narrow no-break spaces (U+202F). */
        static juce::String trimName (const juce::String& text);

        /** The key of the pad the row lands on: its destination pad name, trimmed and in
            lower case. */
        static juce::String padKey (const BulkCaptureInstrument& instrument);

        /** The colour for a new pad: the first palette colour nobody uses, else the
            generated colour farthest from every used one. */
        static juce::Colour pickPadColour (const std::map<juce::String, juce::Colour>& used);

        /** A squared, red-weighted distance between two colours (alpha ignored). */
        static float colourDistance (juce::Colour a, juce::Colour b);

        //==============================================================================
        // What the page, and tests, look at.
        int countRows() const noexcept { return (int) rows.size(); }
        /** The row of an instrument index, or null. */
        Row* getRow (int index) const;
        int countGroups() const noexcept { return (int) groups.size(); }
        Group* getGroup (int position) const;
        /** The group header whose member rows include the index, or null. */
        Group* groupForRow (int index) const;
        /** The instrument indices of the rows shown, in display order. */
        const std::vector<int>& getVisibleRows() const noexcept { return visibleRows; }
        /** The keys of the groups the user expanded. */
        const juce::StringArray& getExpandedGroupKeys() const noexcept { return expandedGroupKeys; }
        const std::map<juce::String, juce::Colour>& getPadColours() const noexcept { return padColours; }
        /** Advanced by every rebuild of the rows. */
        std::uint64_t getGeneration() const noexcept { return generation; }

        NoteViewport& getViewport() noexcept { return *viewport; }
        juce::Component& getContent() noexcept { return content; }
        capturetable::ResizableHeader& getHeader() noexcept { return *header; }
        const capturetable::Columns& getColumns() const noexcept { return columns; }
        juce::ToggleButton& getEnableAllToggle() noexcept;
        capturetable::Caption& getCaption (int position) noexcept { return *captions[(size_t) position]; }
        juce::Label& getEmptyLabel() noexcept { return emptyLabel; }
        Actions& getActions() noexcept { return *actions; }

        /** The dragged row (or first row of the dragged group), -1 when none. */
        int getDragIndex() const noexcept { return drag.getRow(); }
        /** True once the pointer has moved far enough for the drag to show. */
        bool isDragging() const noexcept { return drag.isActive(); }
        bool isDraggingGroup() const noexcept { return draggingGroup; }
        /** The instrument index a drop would insert before, -1 when none. */
        int getInsertIndex() const noexcept { return insertIndex; }
        /** The insertion line's y in content coordinates, -1 when none. */
        int getMarkerY() const noexcept { return markerY; }
        /** The row whose mapping a drop would join, -1 when none. */
        int getMergeTarget() const noexcept { return mergeTarget; }
        /** True when the dragged member row lies outside its group and would leave it. */
        bool isLeavingGroup() const noexcept { return leavingGroup; }
        /** Advanced every time a drag ends or is cancelled. */
        std::uint64_t getDragSerial() const noexcept { return drag.getSerial(); }

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        void resized() override;

    private:
        /** The columns of the table, in the order of the note table's column specs. */
        enum Column : int
        {
            gripColumn,
            toggleColumn,
            nameColumn,
            articulationColumn,
            noteColumn,
            controllerColumn,
            auditionColumn,
            removeColumn
        };

        /** A group of rows gets a header when it has several rows, or one row that carries
            an explicit mapping group. */
        static bool isShownAsGroup (const capturegrouping::Group& group);
        /** The groups of the rows that get a header, in table order. */
        static std::vector<capturegrouping::Group> shownGroups (const std::vector<BulkCaptureInstrument>& rowsToGroup);

        // Rows, layout and table edits.
        void rebuildRows();
        void notifyEdited();
        void commitStructureChange();
        std::vector<int> displayOrder() const;
        void addInstrument();
        void removeInstrument (int index);
        void setAllEnabled();
        void columnsResized();
        void scrollGroupHeaderIntoView (const juce::String& key);

        // Identity edits, validation and pad colours.
        void editIdentity (int row, juce::String name, juce::String articulation);
        void applyGroupPadName (Group& group);
        static void rebuildAfterIdentityEdit (juce::Component::SafePointer<BulkCaptureNoteTable> table, std::uint64_t generationWhenPosted, juce::String newKey);
        void showValidation();
        void refreshPadColours();
        void paintPadStrip (juce::Graphics& g, juce::Rectangle<int> bounds, int row) const;

        // Dragging.
        void beginRowDrag (int index, const juce::MouseEvent& event, bool isGroup);
        void dragRow (const juce::MouseEvent& event);
        void finishRowDrag (const juce::MouseEvent& event);
        bool commitOpenNameEditors();
        void repaintRowAndGroup (int index);
        void moveInstrument (int from, int to);
        void moveRow (int from, int to);
        void moveRowOutOfGroup (int from, int to);
        void joinMapping (int row, int target);
        void moveGroup (int firstRow, int to);

        // RowDragController::Table
        juce::Component& getDragSurface() override { return *this; }
        juce::Viewport& getDragViewport() override;
        bool isDragEditable() const override { return editable; }
        std::uint64_t getRowsGeneration() const override { return generation; }
        void updateDropTarget() override;
        void dragActivated (int row) override;
        void dragStopped (int previousRow) override;
        std::function<void()> makeDrop (int row) override;

        std::vector<BulkCaptureInstrument> instruments;
        std::vector<std::unique_ptr<Row>> rows;
        std::vector<std::unique_ptr<Group>> groups;
        std::vector<int> visibleRows;
        juce::StringArray expandedGroupKeys;
        std::map<juce::String, juce::Colour> padColours;
        juce::Component content;
        std::unique_ptr<NoteViewport> viewport;
        capturetable::Columns columns { capturetable::noteTableColumns };
        std::unique_ptr<capturetable::ResizableHeader> header;
        std::unique_ptr<detail::EnabledToggle> enableAllToggle;
        std::vector<std::unique_ptr<capturetable::Caption>> captions;
        juce::Label emptyLabel;
        std::unique_ptr<Actions> actions;
        bool editable = true;
        int controllerStepSize = 10;
        std::uint64_t generation = 0;

        // The drag state the controller does not keep: the current target.
        int insertIndex = -1;
        int markerY = -1;
        int mergeTarget = -1;
        bool draggingGroup = false;
        bool leavingGroup = false;
        RowDragController drag { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkCaptureNoteTable)
    };
} // namespace kalvor::pluginhost
