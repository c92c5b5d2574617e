#pragma once

#include "ui/style/KitViewStyleLookAndFeel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** One instrument pad of the kit view: the instrument's number, name, picture, colour and
    articulation count, its "..." actions menu and colour chooser. A pad can be marked,
    dragged to another place in the grid and receive dragged articulations.

    A pad never edits the kit: every request leaves through one of its callbacks, which the
    kit view installs, and the kit view then updates or rebuilds the pads. Callbacks may
    delete the pad, so after calling one the pad touches none of its members. Message
    thread only. */
class SoundComponent : public juce::Component,
                       public juce::DragAndDropTarget
{
public:
    /** The "..." button that opens the instrument's actions menu: three dots, a faint
        fill under the mouse and an accent outline while it has the keyboard focus. */
    class ActionsButton : public juce::TextButton
    {
    public:
        ActionsButton();

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionsButton)
    };

    /** Where a pad of a given size places its parts, in pad coordinates. */
    struct Geometry
    {
        int margin = 0;
        juce::Rectangle<int> picture;
        int textWidth = 0;
        juce::Rectangle<int> actionsButton;
        juce::Rectangle<int> colourStrip;
        juce::Rectangle<int> number;
        juce::Rectangle<int> name;
        int maxNameLines = 0;
        juce::Rectangle<int> footer;
    };

    /** The layout of a pad of this size. */
    static Geometry geometryFor (int width, int height);

    /** Reads the sound project at soundFile for the name and the track names; a project
        that cannot be read leaves the file's name and no tracks. */
    SoundComponent (std::uint64_t index, std::filesystem::path soundPath, std::filesystem::path soundFile, juce::Colour colour);
    ~SoundComponent() override;

    //==============================================================================
    /** "Delete instrument" was chosen. */
    std::function<void (std::uint64_t index)> onDelete;
    /** The pad was clicked; extend is true when Shift was held. */
    std::function<void (SoundComponent& pad, bool extend)> onSelect;
    /** The pad was right-clicked, or Shift-clicked while marked. */
    std::function<void (SoundComponent& pad)> onDeselect;
    /** A drag of the pad has begun. */
    std::function<void (SoundComponent& pad)> onDragStart;
    /** The pad was dragged; the point is the mouse in the parent's coordinates. */
    std::function<void (SoundComponent& pad, juce::Point<int> point)> onDragMove;
    /** The drag ended with the mouse released there (parent coordinates). */
    std::function<void (SoundComponent& pad, juce::Point<int> point)> onDragEnd;
    /** A new colour was chosen in the colour chooser. */
    std::function<void (std::uint64_t index, juce::Colour colour)> onColourChanged;
    /** A picture was chosen in the menu: empty (the default for the name), "none" or a
        built-in key. */
    std::function<void (std::uint64_t index, const juce::String& imageKey)> onImageChosen;
    /** "Choose picture..." was chosen. */
    std::function<void (std::uint64_t index)> onChoosePicture;
    /** The preview channel was set (also to the channel it already had). */
    std::function<void (SoundComponent& pad)> onPreviewChannelChanged;
    /** Whether a dragged item may be dropped on this pad. */
    std::function<bool (const juce::DragAndDropTarget::SourceDetails& details)> isInterestedInDrag;
    /** An item was dropped on the pad. */
    std::function<void (const juce::DragAndDropTarget::SourceDetails& details)> onItemDropped;

    //==============================================================================
    /** Shows another name; an instrument without a picture of its own follows it. */
    void setInstrumentName (const juce::String& newName);
    /** Shows another name and articulation count (negative counts as 0). */
    void setInstrumentNameAndCount (const juce::String& newName, int count);
    /** The preview channels, one per track; empty names become "Track <n>". The preview
        channel is kept within them (-1 without names). */
    void setTrackNames (const juce::StringArray& names);
    /** Chooses the preview channel and reports it, also when it does not change; a
        channel outside the track names is ignored. */
    void setPreviewChannel (int channel);
    /** Shows the built-in picture of the key, or of the default key for the name when the
        key is empty; "none", "custom" and unknown keys show no picture. */
    void setImageKey (const juce::String& key);
    /** Shows a picture of the instrument's own under the key ("custom"). */
    void setImage (const juce::String& key, const juce::Image& newImage);
    void setMultiSelected (bool shouldBeMarked);
    void setDropHighlight (bool shouldHighlight);
    /** The number shown on the pad; values below 1 show as 1. */
    void setPadNumber (int number);

    //==============================================================================
    std::uint64_t getIndex() const noexcept { return index; }
    /** The sound project path as written in the kit. */
    const std::filesystem::path& getSoundPath() const noexcept { return soundPath; }
    /** The sound project path resolved against the kit folder. */
    const std::filesystem::path& getSoundFile() const noexcept { return soundFile; }
    const juce::String& getInstrumentName() const noexcept { return name; }
    const juce::StringArray& getTrackNames() const noexcept { return trackNames; }
    /** Index into the track names; -1 when there are none. */
    int getPreviewChannel() const noexcept { return previewChannel; }
    juce::Colour getColour() const noexcept { return colour; }
    const juce::String& getImageKey() const noexcept { return imageKey; }
    const juce::Image& getImage() const noexcept { return image; }
    bool isMultiSelected() const noexcept { return multiSelected; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    int getPadNumber() const noexcept { return padNumber; }
    int getArticulationCount() const noexcept { return articulationCount; }

    /** The pad number as shown: at least two digits. */
    juce::String getPadNumberText() const;
    /** The footer as shown: the articulation count, or the drop hint while a drag hovers. */
    juce::String getFooterText() const;
    /** The picture square. */
    juce::Rectangle<int> pictureBounds() const;

    /** The actions menu as the "..." button shows it. */
    juce::PopupMenu createActionsMenu();
    /** Carries out a result of the actions menu (0 and unknown numbers do nothing). */
    void handleActionsMenuResult (int result);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void showActionsMenu();
    void showColourSelector();
    void colourChosen (juce::Colour chosen);
    void updateDropHighlight (const SourceDetails&);
    bool isInColourStripHitArea (juce::Point<int> position) const;

    std::uint64_t index;
    std::filesystem::path soundPath;
    std::filesystem::path soundFile;
    juce::String name;
    juce::StringArray trackNames;
    juce::Colour colour;
    juce::String imageKey;
    juce::Image image;
    KitViewStyle::LookAndFeel lookAndFeel;
    ActionsButton actionsButton;
    juce::Rectangle<int> colourStripBounds;
    juce::Point<int> mouseDownPosition;
    bool dragging = false;
    bool pressedOnColourStrip = false;
    bool rightButtonDown = false;
    bool multiSelected = false;
    bool dropHighlight = false;
    int padNumber = 1;
    int articulationCount = 1;
    int previewChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundComponent)
};
