#include "app/WholeRowViewport.h"

#include <algorithm>

namespace
{
    /** What the user sees as one control: it is not looked into for rows of its own. */
    bool isControl (juce::Component& component)
    {
        return component.getNumChildComponents() == 0
               || dynamic_cast<juce::ComboBox*> (&component) != nullptr
               || dynamic_cast<juce::Button*> (&component) != nullptr
               || dynamic_cast<juce::ListBox*> (&component) != nullptr
               || dynamic_cast<juce::TextEditor*> (&component) != nullptr
               || dynamic_cast<juce::Slider*> (&component) != nullptr
               || dynamic_cast<juce::Label*> (&component) != nullptr;
    }

    void collectControls (juce::Component& top, juce::Component& component, std::vector<juce::Range<int>>& spans)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible() || child->getHeight() <= 0)
                continue;

            if (isControl (*child))
            {
                const auto area = top.getLocalArea (child, child->getLocalBounds());
                spans.emplace_back (area.getY(), area.getBottom());
            }
            else
            {
                collectControls (top, *child, spans);
            }
        }
    }
} // namespace

/** The view's content, made tall enough that every row's top can be scrolled to. */
class WholeRowViewport::Holder : public juce::Component
{
public:
    explicit Holder (WholeRowViewport& viewportToTell) : viewport (viewportToTell) {}

    void childBoundsChanged (juce::Component*) override { viewport.updateRows(); }

private:
    WholeRowViewport& viewport;
};

WholeRowViewport::WholeRowViewport (juce::Colour backgroundColour)
    : background (backgroundColour),
      holder (std::make_unique<Holder> (*this))
{
    setScrollBarsShown (true, false);
    setViewedComponent (holder.get(), false);
}

WholeRowViewport::~WholeRowViewport()
{
    setViewedComponent (nullptr, false);
}

void WholeRowViewport::setContent (juce::Component* newContent, int width)
{
    if (content != newContent)
    {
        if (content != nullptr)
            holder->removeChildComponent (content);

        content = newContent;

        if (content != nullptr)
            holder->addAndMakeVisible (content);
    }

    // The content sets its own height to fit what it shows.
    if (content != nullptr)
        content->setBounds (0, 0, width, juce::jmax (content->getHeight(), getHeight()));

    updateRows();
}

void WholeRowViewport::resized()
{
    juce::Viewport::resized();
    updateRows();
}

std::vector<juce::Range<int>> WholeRowViewport::rowsOf (juce::Component& top) const
{
    std::vector<juce::Range<int>> spans;
    collectControls (top, top, spans);
    std::sort (spans.begin(), spans.end(), [] (auto a, auto b)
               { return a.getStart() < b.getStart(); });

    // Controls side by side, or a label beside its box, make one row.
    std::vector<juce::Range<int>> merged;
    for (const auto span : spans)
    {
        if (! merged.empty() && span.getStart() < merged.back().getEnd())
            merged.back() = merged.back().getUnionWith (span);
        else
            merged.push_back (span);
    }

    return merged;
}

void WholeRowViewport::updateRows()
{
    if (updating)
        return;

    const juce::ScopedValueSetter<bool> guard (updating, true);

    rows = content != nullptr ? rowsOf (*content) : std::vector<juce::Range<int>>();
    stops = { 0 };

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // A little of the gap above a row stays in view with it.
        const auto gapAbove = i == 0 ? rows[i].getStart() : rows[i].getStart() - rows[i - 1].getEnd();
        const auto stop = rows[i].getStart() - juce::jmin (4, gapAbove / 2);

        if (stop > stops.back())
            stops.push_back (stop);
    }

    // Only the stops from which rows still come into view are needed, and the last of
    // them must be reachable although the content ends sooner.
    const auto contentHeight = content != nullptr ? content->getBottom() : 0;
    const auto viewHeight = getMaximumVisibleHeight();
    while (stops.size() > 1 && stops[stops.size() - 2] + viewHeight >= contentHeight)
        stops.pop_back();

    const auto width = content != nullptr ? content->getWidth() : 0;
    holder->setSize (width, juce::jmax (contentHeight, stops.back() + viewHeight));

    if (std::find (stops.begin(), stops.end(), currentStop) == stops.end())
        currentStop = 0;

    {
        const juce::ScopedValueSetter<bool> snapGuard (snapping, true);
        setViewPosition (0, currentStop);
    }

    updateCover();
}

void WholeRowViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    if (! snapping && ! stops.empty())
    {
        const auto y = area.getY();
        auto target = currentStop;

        // Onwards to the next row top in the direction moved, however small the move.
        if (y > currentStop)
        {
            const auto next = std::lower_bound (stops.begin(), stops.end(), y);
            target = next != stops.end() ? *next : stops.back();
        }
        else if (y < currentStop)
        {
            const auto next = std::upper_bound (stops.begin(), stops.end(), y);
            target = next != stops.begin() ? *std::prev (next) : stops.front();
        }

        currentStop = target;

        if (target != y)
        {
            const juce::ScopedValueSetter<bool> guard (snapping, true);
            setViewPosition (area.getX(), target);
        }
    }

    updateCover();
}

void WholeRowViewport::updateCover()
{
    const auto top = getViewPositionY();
    const auto visibleHeight = getMaximumVisibleHeight();
    auto wholeHeight = visibleHeight;

    for (const auto row : rows)
    {
        if (row.getStart() - top < visibleHeight && row.getEnd() - top > visibleHeight)
        {
            wholeHeight = juce::jmax (0, row.getStart() - top);
            break;
        }
    }

    const auto area = juce::Rectangle<int> (0, 0, getMaximumVisibleWidth(), wholeHeight);
    if (area != wholeRowsArea)
    {
        wholeRowsArea = area;
        repaint();
    }
}

void WholeRowViewport::paintOverChildren (juce::Graphics& g)
{
    g.setColour (background);
    g.fillRect (juce::Rectangle<int> (0, wholeRowsArea.getBottom(), getMaximumVisibleWidth(), getMaximumVisibleHeight() - wholeRowsArea.getBottom()));
}

bool WholeRowViewport::hitTest (int x, int y)
{
    // The cover takes no clicks for the row beneath it; the scroll bar beside it does.
    return y < wholeRowsArea.getBottom() || x >= getMaximumVisibleWidth();
}
