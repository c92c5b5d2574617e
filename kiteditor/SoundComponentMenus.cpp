// The pad's actions menu and its colour chooser.

#include "kiteditor/SoundComponent.h"

#include "app/WorkflowEdge.h"
#include "kit/InstrumentImages.h"
#include "ui/style/StudioColours.h"

namespace
{
    // Item ids in bands: built-in pictures get 110 plus their row in the image table (row 7 gives
    // 117) and preview channels get 1000 plus the track index (track 2 gives 1002). The image
    // table must stay below 890 rows, or its ids run into the preview-channel band, which is
    // checked second.
    enum MenuItem
    {
        deleteInstrument = 1,
        changeColour = 2,
        useDefaultImage = 100,
        noImage = 101,
        choosePicture = 102,
        firstBuiltInImage = 110,
        firstPreviewChannel = 1000
    };

    // Side of the colour dialog's content, in pixels. The swatch layout gives (260 - 32 - 30) / 4
    // = 49-pixel swatches, so four rows end at 16 + 3 * 59 + 49 = 242.
    constexpr int contentSize = 260;

    // Tells a drum that has finishes by scanning the whole table for a row whose baseKey names it.
    // Called once per plain row of the menu, so building the menu costs the table size squared.
    bool hasFinishVariants (std::string_view key)
    {
        for (const auto& row : instrumentimages::imageTable)
            if (row.baseKey == key)
                return true;

        return false;
    }

    // Passes the explicit length, so the view need not be null-terminated.
    juce::String textOf (std::string_view text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The sixteen instrument colours as clickable swatches, four to a row. A click on a
        swatch reports its colour and closes the dialog window around it. */
    class ColourSelectorContent : public juce::Component
    {
    public:
        ColourSelectorContent (juce::Colour initialColour, std::function<void (juce::Colour)> onColourChosen)
            : onColour (std::move (onColourChosen)),
              selectedColour (initialColour)
        {
            setLookAndFeel (&lookAndFeel);
        }

        // Clears the look and feel before the member it points to is destroyed, which happens
        // after this body runs.
        ~ColourSelectorContent() override
        {
            setLookAndFeel (nullptr);
        }

        // Lays out four swatches per row, 16 pixels from the edges with 10-pixel gaps. Swatch 5 is
        // column 1, row 1, so at 260 wide it sits at (75, 75) with side 49. The jmax calls keep
        // the side at 0 or more when the component is narrow.
        juce::Rectangle<int> swatchBounds (int swatch) const
        {
            const auto side = juce::jmax (0, (juce::jmax (getWidth() - 32, 0) - 30) / 4);
            return { 16 + (swatch % 4) * (side + 10), 16 + (swatch / 4) * (side + 10), side, side };
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (StudioColours::panelBackground);

            for (int i = 0; i < static_cast<int> (StudioColours::instrumentColourSwatches.size()); ++i)
            {
                const auto swatchColour = StudioColours::instrumentColourSwatches[static_cast<size_t> (i)];
                const auto square = swatchBounds (i).toFloat();
                g.setColour (swatchColour);
                g.fillRoundedRectangle (square, 4.0f);

                // Only an exact colour match gets the thick outline; a colour outside the swatch
                // list rings none. The outline is inset half a pixel and one pixel smaller, so a
                // 1-pixel stroke stays inside the square.
                const auto selected = swatchColour == selectedColour;
                const juce::Rectangle<float> outline (square.getX() + 0.5f, square.getY() + 0.5f, juce::jmax (square.getWidth() - 1.0f, 0.0f), juce::jmax (square.getHeight() - 1.0f, 0.0f));
                g.setColour (selected ? StudioColours::textPrimary : StudioColours::outline);
                g.drawRoundedRectangle (outline, 4.0f, selected ? 3.0f : 1.0f);
            }
        }

        // The first swatch under the mouse wins. A release in a gap matches none, so the dialog
        // stays open.
        void mouseUp (const juce::MouseEvent& e) override
        {
            for (int i = 0; i < static_cast<int> (StudioColours::instrumentColourSwatches.size()); ++i)
            {
                if (! swatchBounds (i).contains (e.getPosition()))
                    continue;

                selectedColour = StudioColours::instrumentColourSwatches[static_cast<size_t> (i)];
                repaint();

                // The callback can end in the dialog, and this content, being deleted, so the
                // pointer is checked before the parent window is looked up.
                juce::Component::SafePointer<ColourSelectorContent> safeThis (this);
                // Copying the function keeps it alive even if the callback destroys this component
                // while it runs.
                if (auto callback = onColour)
                    callback (selectedColour);

                // The dialog was launched to be deleted when dismissed, so ending its modal state
                // also deletes this content.
                if (safeThis != nullptr)
                    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
                        window->exitModalState (0);

                return;
            }
        }

    private:
        std::function<void (juce::Colour)> onColour;
        juce::Colour selectedColour;
        KitViewStyle::LookAndFeel lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSelectorContent)
    };
} // namespace

juce::PopupMenu SoundComponent::createActionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (deleteInstrument, "Delete instrument");
    menu.addItem (changeColour, "Change colour");

    juce::PopupMenu images;
    images.addItem (choosePicture, "Choose picture...", true, imageKey == "custom");
    images.addItem (useDefaultImage, "Use default image", true, false);
    images.addItem (noImage, "No image", true, imageKey == "none");
    images.addSeparator();

    const auto& table = instrumentimages::imageTable;

    // Finish rows (those with a baseKey) are skipped here and appear only in their drum's submenu.
    // Each id uses the row's own index, which handleActionsMenuResult turns back into the table
    // row.
    for (size_t row = 0; row < table.size(); ++row)
    {
        const auto& entry = table[row];
        if (entry.baseKey.has_value())
            continue;

        if (! hasFinishVariants (entry.key))
        {
            images.addItem (firstBuiltInImage + static_cast<int> (row), textOf (entry.displayName), true, imageKey == textOf (entry.key));
            continue;
        }

        // A drum with finishes offers only its finishes; the submenu is ticked when the
        // plain drum or one of its finishes is shown.
        juce::PopupMenu finishes;
        auto ticked = imageKey == textOf (entry.key);

        for (size_t variant = 0; variant < table.size(); ++variant)
        {
            if (table[variant].baseKey != entry.key)
                continue;

            const auto isShown = imageKey == textOf (table[variant].key);
            ticked = ticked || isShown;
            finishes.addItem (firstBuiltInImage + static_cast<int> (variant), textOf (table[variant].displayName), true, isShown);
        }

        images.addSubMenu (textOf (entry.displayName), finishes, true, nullptr, ticked);
    }

    menu.addSubMenu ("Instrument image", images);

    // With no track names the submenu is left out. A preview channel of -1 ticks no entry.
    if (! trackNames.isEmpty())
    {
        juce::PopupMenu channels;

        for (int i = 0; i < trackNames.size(); ++i)
            channels.addItem (firstPreviewChannel + i, trackNames[i], true, i == previewChannel);

        menu.addSubMenu ("Preview channel", channels);
    }

    return menu;
}

// Result 0, a dismissed menu, matches no branch. The image band is tested before the channel band,
// so overlapping ids would be read as pictures.
void SoundComponent::handleActionsMenuResult (int result)
{
    const auto imageChosen = [this] (const juce::String& key)
    {
        // Each callback is copied before the call, so it survives even if the call clears or
        // deletes the pad's own function object.
        if (auto callback = onImageChosen)
            callback (index, key);
    };

    // With an empty table this is 109, below the first id, so no result falls in the band.
    const auto lastBuiltInImage = firstBuiltInImage + static_cast<int> (instrumentimages::imageTable.size()) - 1;

    if (result == deleteInstrument)
    {
        if (auto callback = onDelete)
            callback (index);
    }
    else if (result == changeColour)
    {
        showColourSelector();
    }
    else if (result == useDefaultImage)
    {
        imageChosen ({});
    }
    else if (result == noImage)
    {
        imageChosen ("none");
    }
    else if (result == choosePicture)
    {
        if (auto callback = onChoosePicture)
            callback (index);
    }
    else if (result >= firstBuiltInImage && result <= lastBuiltInImage)
    {
        imageChosen (textOf (instrumentimages::imageTable[static_cast<size_t> (result - firstBuiltInImage)].key));
    }
    else if (result >= firstPreviewChannel)
    {
        // A number beyond the track names reaches setPreviewChannel, which ignores it.
        setPreviewChannel (result - firstPreviewChannel);
    }
}

// The menu is shown asynchronously, so the pad may be deleted before a choice arrives. The
// callback checks the safe pointer first.
void SoundComponent::showActionsMenu()
{
    juce::Component::SafePointer<SoundComponent> safeThis (this);

    createActionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&actionsButton),
                                       [safeThis] (int result)
                                       {
                                           // The kit view shows the failures of its edits; anything else is logged.
                                           if (safeThis != nullptr)
                                               workflowedge::run ("pad menu", [&]
                                                                  { safeThis->handleActionsMenuResult (result); });
                                       });
}

void SoundComponent::showColourSelector()
{
    juce::Component::SafePointer<SoundComponent> safeThis (this);
    // The dialog owns the content and can outlive the pad, so the colour callback holds only a
    // safe pointer to it.
    auto content = std::make_unique<ColourSelectorContent> (colour, [safeThis] (juce::Colour chosen)
                                                            {
                                                                if (safeThis != nullptr)
                                                                    workflowedge::run ("pad colour", [&]
                                                                                       { safeThis->colourChosen (chosen); }); });
    content->setSize (contentSize, contentSize);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Instrument Colour";
    options.dialogBackgroundColour = StudioColours::panelBackground;
    options.useNativeTitleBar = true;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;
    options.componentToCentreAround = this;
    options.content.setOwned (content.release());

    // The framework sizes a dialog for its own title bar and then hands the whole window
    // to the content when the native one takes over; the swatches are laid out for the
    // content's own size, so it gets that size back.
    auto* window = options.create();
    window->setContentComponentSize (contentSize, contentSize);
    // Resizing leaves the top-left corner in place, so the window is centred on the pad again at
    // its final size.
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    // Non-blocking modal. The window deletes itself when Escape, the close button or a swatch
    // click dismisses it.
    window->enterModalState (true, nullptr, true);
}

void SoundComponent::colourChosen (juce::Colour chosen)
{
    // Picking the swatch already shown does nothing here and reports nothing; the dialog still
    // closes.
    if (chosen == colour)
        return;

    colour = chosen;
    // Repainted before the callback, since the pad touches no member after a callback.
    repaint();

    if (auto callback = onColourChanged)
        callback (index, chosen);
}
