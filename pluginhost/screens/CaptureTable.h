#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The widgets and layout rules the capture pages share: the column model of the two
    capture tables (output mapping and bulk instruments), the header whose column borders
    resize columns, captions, the back button, the page-header layout and the height of a
    wrapped status text. Message thread only. */
namespace kalvor::pluginhost::capturetable
{
    /** One column of a capture table. */
    struct ColumnSpec
    {
        /** Width of a fixed column the user has not resized; ignored in flexible columns. */
        int preferredWidth = 0;
        /** The column is never narrower. */
        int minimumWidth = 0;
        /** The column shares the width the fixed columns leave over. */
        bool flexible = false;
        /** Left inset of the column's title inside its title bounds. */
        int titleInset = 0;
    };

    /** The output mapping table: grip, "Enabled", "Bus", "Bus name", "RR ref.",
        "Kalvor track name", "Mixer input", "Live level", "Detected / import mode", "Override". */
    inline const std::vector<ColumnSpec> outputTableColumns {
        { 20, 20, false, 8 },
        { 64, 44, false, 4 },
        { 88, 68, false, 8 },
        { 77, 60, false, 8 },
        { 64, 54, false, 4 },
        { 0, 140, true, 8 },
        { 0, 140, true, 8 },
        { 80, 40, false, 4 },
        { 168, 100, false, 8 },
        { 90, 70, false, 8 },
    };

    /** The bulk instrument table: grip, enable toggle, instrument name, articulation,
        MIDI note, CC value, audition button, remove button. */
    inline const std::vector<ColumnSpec> noteTableColumns {
        { 20, 20, false, 0 },
        { 24, 24, false, 0 },
        { 0, 156, true, 8 },
        { 0, 156, true, 8 },
        { 90, 90, false, 4 },
        { 44, 44, false, 4 },
        { 34, 24, false, 4 },
        { 34, 32, false, 4 },
    };

    /** The column model a table's header and rows share: the specs, the widths the user
        dragged columns to, and which columns are shown. The table owns it; the header and
        the rows refer to it. */
    class Columns
    {
    public:
        /** Takes the specs over; every column visible and at its automatic width. */
        explicit Columns (std::vector<ColumnSpec> columnSpecs = {});

        int getNumColumns() const noexcept { return static_cast<int> (specs.size()); }
        const ColumnSpec& getSpec (int column) const;

        /** Changes a fixed column's width for when the user has not resized it. */
        void setPreferredWidth (int column, int width);

        /** The width the user dragged the column to; 0 for the automatic width. */
        int getUserWidth (int column) const;
        void setUserWidth (int column, int width);

        bool isColumnVisible (int column) const;
        /** A hidden column takes no space, gets an empty cell and has no divider. */
        void setColumnVisible (int column, bool shouldBeVisible);

        /** The width the table needs without squeezing any column. */
        int getPreferredWidth() const;

        /** One rectangle per column, in column order, for a header or row of these bounds;
            hidden columns get the empty rectangle. */
        std::vector<juce::Rectangle<int>> getCellBounds (juce::Rectangle<int> row) const;

        /** The x of the divider that ends a visible column (-1 for a hidden one). */
        int getDividerX (int column, const std::vector<juce::Rectangle<int>>& cells) const;

        /** The bounds a column's title is drawn in; empty for a hidden column. */
        juce::Rectangle<int> getColumnBounds (int column, const std::vector<juce::Rectangle<int>>& cells) const;

        /** The first visible column whose divider lies within 5 pixels of x in a header of
            these bounds. */
        std::optional<int> findColumnBorder (int x, juce::Rectangle<int> header) const;

    private:
        bool isValid (int column) const noexcept { return column >= 0 && column < getNumColumns(); }
        int getFixedWidth (int column) const;
        int countVisible() const;

        std::vector<ColumnSpec> specs;
        std::vector<int> userWidths;
        std::vector<bool> visibleColumns;
    };

    /** A table header whose column borders the user drags to resize columns; a
        double-click on a border returns the column to its automatic width. Subclasses
        draw their titles in paintColumnTitles. */
    class ResizableHeader : public juce::Component
    {
    public:
        explicit ResizableHeader (Columns& columnsToShow);

        /** Called after every change of a user width. */
        std::function<void()> onColumnsResized;

        /** Draws the column titles between the background and the dividers; draws nothing
            by default. */
        virtual void paintColumnTitles (juce::Graphics& g);

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;

        const Columns& getColumns() const noexcept { return *columns; }

    private:
        Columns* columns;
        std::optional<int> hoveredBorder;
        std::optional<int> draggedBorder;
        int dragStartScreenX = 0;
        int dragStartWidth = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableHeader)
    };

    /** A small caption in the caption font, up to two lines, dimmed to half strength
        while it or a parent is disabled. */
    class Caption : public juce::Label
    {
    public:
        explicit Caption (const juce::String& name = {}, const juce::String& text = {});

        /** The colour the caption is drawn in (its alpha halved while disabled). */
        void setCaptionColour (juce::Colour newColour);
        juce::Colour getCaptionColour() const noexcept { return captionColour; }

        void paint (juce::Graphics& g) override;

    private:
        juce::Colour captionColour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Caption)
    };

    /** The button at the top left of a capture page that returns to the page it names. */
    class BackButton : public juce::TextButton
    {
    public:
        BackButton();

        /** Shows "← " and the page name, with the tooltip "Return to " and the page name. */
        void setDestination (const juce::String& pageName);

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackButton)
    };

    /** The caption font: default typeface, plain, height 11, extra kerning 0.08. */
    juce::Font makeCaptionFont();

    /** The height the label needs to show its whole text word-wrapped at this width, at
        least the minimum height. */
    int getWrappedLabelHeight (const juce::Label& label, int width, int minimumHeight);

    /** Places a page's header row in the area: the back button on the left, the status
        label right-aligned, the title centred between them. */
    void layoutPageHeader (juce::Rectangle<int> area, BackButton& backButton, juce::Component& title, juce::Label& status);

    /** Fills a table row's background, alternating by row index, with a dark line along
        its bottom edge. */
    void paintRowBackground (juce::Graphics& g, const juce::Component& row, int rowIndex);

    /** A cell with a control's usual margins: dx pixels at the sides, dy above and below,
        never negative in size. */
    juce::Rectangle<int> insetCell (juce::Rectangle<int> cell, int dx = 3, int dy = 6);
} // namespace kalvor::pluginhost::capturetable
