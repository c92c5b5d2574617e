#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A vertically scrolling view that shows only whole rows of its content. A row is a
    horizontal band of the content's controls (a combo box with its label, a list box, a
    row of buttons). The view scrolls from the top of one row to the top of another, and
    a row cut by the view's lower edge is covered with the background colour and takes
    no clicks, so no control ever shows half under whatever lies beside the view.

    The content may change its own height (as the framework's device selector does when
    it shows another device); the view follows. Message thread only. */
class WholeRowViewport : public juce::Viewport
{
public:
    /** Covers cut rows with this colour, the colour of what the view sits on. */
    explicit WholeRowViewport (juce::Colour background);
    ~WholeRowViewport() override;

    /** Shows this component (not owned) at the given width. */
    void setContent (juce::Component* content, int width);

    /** The part of the view, in its own coordinates, whose rows are shown whole; below it
        lies the cover. */
    juce::Rectangle<int> getWholeRowsArea() const noexcept { return wholeRowsArea; }

    /** The positions the view scrolls between, in content coordinates from the top. */
    const std::vector<int>& getRowStops() const noexcept { return stops; }

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

private:
    class Holder;

    void updateRows();
    void updateCover();
    std::vector<juce::Range<int>> rowsOf (juce::Component& content) const;

    juce::Colour background;
    std::unique_ptr<Holder> holder;
    juce::Component* content = nullptr;
    std::vector<juce::Range<int>> rows;
    std::vector<int> stops;
    juce::Rectangle<int> wholeRowsArea;
    int currentStop = 0;
    bool snapping = false;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WholeRowViewport)
};
