// KitComponent: the pad grid, building the pads from the document, and the selection.

#include "kiteditor/KitComponent.h"

#include "kit/InstrumentIdentities.h"
#include "kit/KitDocument.h"
#include "kiteditor/detail/KitText.h"
#include "ui/style/StudioColours.h"

#include <algorithm>
#include <limits>

using kiteditor::detail::storedPathOf;
using kiteditor::detail::textOf;

namespace
{
    // Each column claims this much width, including its gap, when counting how many columns fit.
    constexpr int columnWidth = 252;
    constexpr int maximumColumns = 8;
    constexpr int minimumCardHeight = 176;
    constexpr int maximumCardHeight = 240;
    constexpr int hitTolerance = 4;
    constexpr int dragScrollBorder = 24;
    constexpr int dragScrollSpeed = 12;
} // namespace

//==============================================================================
int KitComponent::columnsForWidth (int width)
{
    // Adding one gap accounts for n cards having only n-1 gaps between them. If width + cardGap is
    // 800, the result is 3 columns, and any width always gives 1 to 8 columns.
    return juce::jlimit (1, maximumColumns, (width + cardGap) / columnWidth);
}

int KitComponent::cardWidthFor (int width, int columns)
{
    // The width, less the n-1 gaps between cards, is split evenly and rounded down, with at least
    // 1 pixel per card. The inner jmax guards the division.
    return juce::jmax (1, (width - cardGap * columns + cardGap) / juce::jmax (columns, 1));
}

int KitComponent::cardHeightForWidth (int cardWidth)
{
    // Height is 5/8 of the width, clamped. A 320-wide card is 200 high, while a 240-wide card
    // gives 150 and is raised to 176.
    return juce::jlimit (minimumCardHeight, maximumCardHeight, cardWidth * 5 / 8);
}

// This maps an index to its place after the element at `from` is moved to `to`. For from 1 and to
// 3: 1→3, 2→1, 3→2, and 0 and 4 stay. For from 3 and to 1: 3→1, 1→2, 2→3.
std::uint64_t KitComponent::indexAfterMove (std::uint64_t from, std::uint64_t to, std::uint64_t index)
{
    if (index == from)
        return to;

    if (from < index && index <= to)
        return index - 1;

    if (to <= index && index < from)
        return index + 1;

    return index;
}

// Card widths are rounded down, so a few pixels can be left over. This offset splits them between
// the two sides.
juce::Rectangle<int> KitComponent::padBounds (int index) const
{
    const auto width = padContent.getWidth();
    const auto columns = columnsForWidth (width);
    const auto cardWidth = cardWidthFor (width, columns);

    // The grid is centred: what is left of the width is split between both sides.
    const auto left = (width - columns * (cardWidth + cardGap) + cardGap) / 2;

    // Cells are laid out row by row. Index pads.size() is the cell just after the last pad, which
    // is where the add card goes.
    return { (index % columns) * (cardWidth + cardGap) + left,
             (index / columns) * (cardHeight + cardGap),
             cardWidth,
             cardHeight };
}

// With no pads the result is 0. Otherwise it is always a valid pad index, so a drag can always
// land somewhere.
int KitComponent::padIndexAt (juce::Point<int> point) const
{
    const auto count = static_cast<int> (pads.size());

    if (count == 0)
        return 0;

    // The 4-pixel tolerance lets a point in the gap between cards hit a neighbour. Where expanded
    // cells overlap, the lowest index wins.
    for (int i = 0; i < count; ++i)
        if (padBounds (i).expanded (hitTolerance).contains (point))
            return i;

    // Outside every cell (below the grid, on the add card): the nearest pad.
    auto nearest = 0;
    // 64-bit values keep the squared distances from overflowing for large coordinates.
    auto nearestDistance = std::numeric_limits<std::int64_t>::max();

    for (int i = 0; i < count; ++i)
    {
        const auto cell = padBounds (i);
        const auto dx = static_cast<std::int64_t> (cell.getX() + cell.getWidth() / 2 - point.x);
        const auto dy = static_cast<std::int64_t> (cell.getY() + cell.getHeight() / 2 - point.y);
        const auto distance = dx * dx + dy * dy;

        // The strict comparison keeps the lower index when two distances are equal.
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

void KitComponent::selectPadAt (int index)
{
    if (pads.empty())
        return;

    index = juce::jlimit (0, static_cast<int> (pads.size()) - 1, index);

    // A new instrument starts with no articulation selected.
    selectedArticulation = -1;
    selectedInstrument = static_cast<size_t> (pads[static_cast<size_t> (index)]->getIndex());
    showInstrumentInPanel();
    scrollPadIntoView (index);
    repaint();
}

bool KitComponent::moveSelectionByKey (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // A modified arrow key is declined here, so the viewport can scroll with it instead.
    if (pads.empty() || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const auto left = code == juce::KeyPress::leftKey;
    const auto right = code == juce::KeyPress::rightKey;
    const auto up = code == juce::KeyPress::upKey;
    const auto down = code == juce::KeyPress::downKey;

    if (! (left || right || up || down))
        return false;

    const auto columns = columnsForWidth (padContent.getWidth());
    const auto count = static_cast<int> (pads.size());
    const auto current = selectedPadIndex();

    // With nothing selected, the first arrow key selects pad 0 whichever direction it points.
    if (current == -1)
    {
        selectPadAt (0);
        return true;
    }

    auto target = current;

    // Left stops at the start of a row, but right continues onto the next row. Up and down move by
    // a whole row. For example, with 3 columns and 7 pads, down from 5 would give 8, which is past
    // 6, so the selection stays. Right from 2 goes to 3.
    if (left && current % columns != 0)
        target = current - 1;
    else if (right && current < count - 1)
        target = current + 1;
    else if (up && current - columns >= 0)
        target = current - columns;
    else if (down && current + columns <= count - 1)
        target = current + columns;

    // At an edge the key is still used, so the viewport does not scroll with it.
    if (target != current)
        selectPadAt (target);

    return true;
}

// The result is -1 when no pad is selected or the selected pad is not among the current pads.
int KitComponent::selectedPadIndex() const
{
    if (const auto* pad = findSelectedPad())
        for (size_t i = 0; i < pads.size(); ++i)
            if (pads[i].get() == pad)
                return static_cast<int> (i);

    return -1;
}

int KitComponent::selectedPreviewTrack() const
{
    const auto* pad = findSelectedPad();
    // A negative preview channel, like having no selected pad, gives track 0.
    return pad != nullptr ? juce::jmax (0, pad->getPreviewChannel()) : 0;
}

//==============================================================================
void KitComponent::selectPad (SoundComponent& pad, bool extend)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pad.setMultiSelected (true);
    selectedInstrument = static_cast<size_t> (pad.getIndex());
    selectedArticulation = -1;
    showInstrumentInPanel();

    if (! extend)
    {
        // Deselecting runs callbacks and refills the panel, so the other pads are gathered first.
        // Each SafePointer is then checked before it is used.
        std::vector<juce::Component::SafePointer<SoundComponent>> others;

        for (const auto& other : pads)
            if (other.get() != &pad && other->isMultiSelected())
                others.emplace_back (other.get());

        for (auto& other : others)
            if (other != nullptr)
                deselectPad (*other);
    }

    if (isShowing())
        grabKeyboardFocus();
}

void KitComponent::deselectPad (SoundComponent& pad)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pad.setMultiSelected (false);
    const auto instrumentIndex = static_cast<size_t> (pad.getIndex());

    // Paths are gathered only when someone listens. There is one call per articulation with a
    // sound, so a path shared by two articulations is reported twice.
    if (onSoundReleased)
    {
        std::vector<std::filesystem::path> released;

        if (const auto* instrument = instrumentAt (instrumentIndex))
            if (const auto* articulations = kitdocument::articulationsOf (*instrument))
                for (const auto& articulation : articulations->GetArray())
                    if (kiteditor::detail::hasNonEmptyText (articulation, "soundPath"))
                        released.push_back (resolveStoredPath (articulation, "soundPath"));

        for (const auto& sound : released)
            onSoundReleased (sound);
    }

    // If the pad that was deselected is the one shown, the selection passes to the first pad in
    // grid order that is still marked, or to none.
    if (selectedInstrument == instrumentIndex)
    {
        selectedInstrument.reset();
        selectedArticulation = -1;

        for (const auto& other : pads)
        {
            if (other->isMultiSelected())
            {
                selectedInstrument = static_cast<size_t> (other->getIndex());
                break;
            }
        }

        showInstrumentInPanel();
    }

    if (isShowing())
        grabKeyboardFocus();
}

//==============================================================================
void KitComponent::rebuildSoundComponents()
{
    // Incrementing the revision makes edits still holding the old revision refuse to apply to the
    // rebuilt grid.
    JUCE_ASSERT_MESSAGE_THREAD

    dismissPendingMessageBox();
    ++revision;

    // Marks are remembered by instrument index and given back to the new pad with the same index.
    // They are not remapped when instruments move.
    std::vector<std::uint64_t> marked;
    for (const auto& pad : pads)
        if (pad->isMultiSelected())
            marked.push_back (pad->getIndex());

    // Clearing destroys the old pads, so SafePointers to them become null.
    pads.clear();

    const auto instruments = document.IsObject() ? document.FindMember ("instruments") : document.MemberEnd();

    if (document.IsObject() && instruments != document.MemberEnd() && instruments->value.IsArray())
    {
        const auto& list = instruments->value;

        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const auto& instrument = list[i];
            const auto* representative = kitdocument::representativeArticulation (instrument);

            // An instrument without a representative articulation gets an empty stored path and an
            // empty sound file.
            const auto stored = representative != nullptr ? storedPathOf (*representative, "soundPath") : std::filesystem::path();

            // The default colour cycles through the palette by instrument index. A "color" text on
            // the representative articulation overrides it.
            auto colour = StudioColours::palette[i % StudioColours::palette.size()];
            if (representative != nullptr)
                if (const auto text = textOf (*representative, "color"); text.isNotEmpty())
                    colour = juce::Colour::fromString (text);

            const auto soundFile = representative != nullptr ? resolveStoredPath (*representative, "soundPath") : std::filesystem::path();
            auto pad = std::make_unique<SoundComponent> (i, stored, soundFile, colour);

            // The stored name is used first. If there is none and there is also no sound path,
            // "Empty instrument" is used. Otherwise the name the pad was built with stays.
            if (const auto name = textOf (instrument, "name"); name.isNotEmpty())
                pad->setInstrumentName (name);
            else if (stored.empty())
                pad->setInstrumentName ("Empty instrument");

            const auto* articulations = kitdocument::articulationsOf (instrument);
            // An instrument without an articulation array shows a count of 0.
            pad->setInstrumentNameAndCount (pad->getInstrumentName(), articulations != nullptr ? static_cast<int> (articulations->Size()) : 0);

            applyInstrumentImage (*pad, instrument);

            if (std::find (marked.begin(), marked.end(), static_cast<std::uint64_t> (i)) != marked.end())
                pad->setMultiSelected (true);

            connectPadCallbacks (*pad);
            padContent.addAndMakeVisible (*pad);
            pads.push_back (std::move (pad));
        }

        // toFront(false) raises the add card without taking keyboard focus.
        addButton.toFront (false);
        showInstrumentInPanel();
    }
    else
    {
        // A document without an instruments array leaves no pads, so all selection and panel state
        // is cleared.
        selectedInstrument.reset();
        panelStateInstrument.reset();
        panelStates.clear();
        selectedArticulation = -1;
        articulationPanel.clear();
    }

    resized();
    repaint();
}

void KitComponent::connectPadCallbacks (SoundComponent& pad)
{
    pad.onSelect = [this] (SoundComponent& selected, bool extend)
    { selectPad (selected, extend); };

    pad.onDeselect = [this] (SoundComponent& deselected)
    { deselectPad (deselected); };

    pad.onPreviewChannelChanged = [this] (SoundComponent& changed)
    {
        if (selectedInstrument == changed.getIndex())
            syncPanelTrackNames();
    };

    // The dragged pad is drawn over the others, and the add card is pushed behind everything.
    pad.onDragStart = [this] (SoundComponent& dragged)
    {
        dragged.toFront (false);
        addButton.toBack();
    };

    pad.onDragMove = [this] (SoundComponent& dragged, juce::Point<int> point)
    { scrollWhileDraggingPad (dragged, point); };

    // The drop target is the pad under the release point, or the nearest one. This is a valid
    // index whenever pads exist.
    pad.onDragEnd = [this] (SoundComponent& dragged, juce::Point<int> point)
    { moveInstrument (static_cast<size_t> (dragged.getIndex()), static_cast<size_t> (padIndexAt (point))); };

    pad.onDelete = [this] (std::uint64_t instrument)
    { removeInstruments ({ static_cast<size_t> (instrument) }); };

    // The instrument index is captured when the callbacks are connected. Pads are rebuilt, and
    // reconnected, after edits that move instruments.
    pad.isInterestedInDrag = [this, index = pad.getIndex()] (const juce::DragAndDropTarget::SourceDetails& details)
    { return canDropArticulationOnInstrument (details, index); };

    pad.onItemDropped = [this, index = pad.getIndex()] (const juce::DragAndDropTarget::SourceDetails& details)
    { dropArticulation (details, index); };

    pad.onColourChanged = [this] (std::uint64_t instrument, juce::Colour colour)
    { setInstrumentColour (instrument, colour); };

    pad.onImageChosen = [this] (std::uint64_t instrument, const juce::String& key)
    { setInstrumentImage (instrument, key); };

    pad.onChoosePicture = [this] (std::uint64_t instrument)
    { chooseInstrumentPicture (instrument); };
}

void KitComponent::scrollWhileDraggingPad (SoundComponent& pad, juce::Point<int> point)
{
    // autoScroll takes coordinates relative to the viewport, not to the grid.
    const auto inViewport = padViewport.getLocalPoint (&padContent, point);
    const auto before = padViewport.getViewPosition();

    padViewport.autoScroll (inViewport.x, inViewport.y, dragScrollBorder, dragScrollSpeed);

    // The pad follows the mouse; the scroll moved the grid under it, so it moves along.
    pad.setTopLeftPosition (pad.getPosition() + (padViewport.getViewPosition() - before));
}
