#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kalvor::pluginhost
{
    /** Reordering a table's rows by dragging a row's grip, for the capture tables.

        A press on a grip makes the drag pending; once the pointer has moved 5 pixels it is
        active: the table highlights the row, works out its drop target and draws an
        insertion marker, and while the pointer lies within 24 pixels of the view's top or
        bottom edge the view scrolls by up to 12 pixels every 33 ms. On release the move the
        target asks for is posted to the message loop and runs only when nothing changed the
        table meanwhile (no rebuild, no reorder, no other drag). What a target is, and what
        the move does, belongs to the table.

        The table component owns the controller and implements Table, so that a posted move
        that finds the table gone finds the controller gone too. Message thread only. */
    class RowDragController : private juce::Timer
    {
    public:
        /** What a table tells and does for its drag. */
        class Table
        {
        public:
            virtual ~Table() = default;

            /** The table component: drag positions are in its coordinates. */
            virtual juce::Component& getDragSurface() = 0;
            /** The viewport the rows scroll in. */
            virtual juce::Viewport& getDragViewport() = 0;
            /** Whether the table takes edits now. */
            virtual bool isDragEditable() const = 0;
            /** The counter every rebuild and reorder of the rows advances. */
            virtual std::uint64_t getRowsGeneration() const = 0;
            /** Works out the drop target from getLastMouse(); nothing is targeted unless
                the drag is active. Repaints what the target shows. */
            virtual void updateDropTarget() = 0;
            /** The pointer passed the threshold: show the row as dragged. */
            virtual void dragActivated (int row) = 0;
            /** The drag ended or was abandoned: forget the target and repaint the row that
                was dragged, when it still exists. */
            virtual void dragStopped (int previousRow) = 0;
            /** The move the current target asks for, run after the release; empty when a
                release here changes nothing. */
            virtual std::function<void()> makeDrop (int row) = 0;
        };

        /** Pixels the pointer must move from the press before a drag shows anything. */
        static constexpr int dragThreshold = 5;
        /** Auto-scroll: timer interval, active border by the view's edges, speed per tick. */
        static constexpr int autoScrollIntervalMs = 33;
        static constexpr int autoScrollBorder = 24;
        static constexpr int autoScrollMaximumSpeed = 12;

        explicit RowDragController (Table& table);
        ~RowDragController() override;

        /** A press on a row's grip. Ends any drag, then accepts the press when the table
            allows it and the left button is down. commitPendingEdits (may be empty) stores
            whatever editors hold first and answers whether the press may still start a
            drag: it answers false when the commits deleted the table (the controller is
            then not touched again) or did something the table will not drag through. When
            the commits made the table read-only or rebuilt its rows, no drag starts either. */
        bool begin (int row, const juce::MouseEvent& event, bool allowed, const std::function<bool()>& commitPendingEdits);

        /** The pointer moved with the button down. */
        void update (const juce::MouseEvent& event);

        /** The button was released: the drag ends and the table's move, if any, is posted. */
        void finish (const juce::MouseEvent& event);

        /** Ends the drag or the pending press, if any: the timer stops, the serial advances
            (voiding a posted move) and the table forgets its target. */
        void stop();

        /** The view scrolled or resized: during an active drag the target follows. */
        void viewMoved();

        /** The row being dragged or pressed, -1 when none. */
        int getRow() const noexcept { return dragRow; }
        /** True once the pointer has moved far enough from the press. */
        bool isActive() const noexcept { return active; }
        /** The last pointer position, in the table's coordinates. */
        juce::Point<int> getLastMouse() const noexcept { return lastMouse; }
        /** The rows generation the drag began under. */
        std::uint64_t getStartGeneration() const noexcept { return startGeneration; }
        /** Advanced every time a drag ends or is abandoned. */
        std::uint64_t getSerial() const noexcept { return serial; }

        /** The viewport's visible area in the table's coordinates: its position with the
            size of its content area (scroll bars excluded). */
        juce::Rectangle<int> getVisibleArea();
        /** True when the last pointer position lies inside the visible area. */
        bool isPointerInView();
        void repaintVisibleArea();

        /** Draws the insertion line at y (table coordinates), clipped to the visible area
            and kept inside it. */
        void paintInsertionMarker (juce::Graphics& g, int y);

        /** Tints a dragged row over its background, at the table's strength. */
        static void paintDraggedRowTint (juce::Graphics& g, juce::uint8 alpha = 0x1f);

        /** Draws a grip's six dots, brighter while highlighted, dimmed while disabled. */
        static void paintGrip (juce::Graphics& g, const juce::Component& grip, bool highlighted);

    private:
        void timerCallback() override;
        bool isStillValid() const;
        juce::Point<int> positionInTable (const juce::MouseEvent& event);

        Table& table;
        int dragRow = -1;
        bool active = false;
        juce::Point<int> pressPosition;
        juce::Point<int> lastMouse;
        std::uint64_t startGeneration = 0;
        std::uint64_t serial = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowDragController)
    };
} // namespace kalvor::pluginhost
