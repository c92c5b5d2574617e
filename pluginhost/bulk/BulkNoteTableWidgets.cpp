/*
 * Custom painting and colour handling for the bulk table's small widgets, and the articulation
 * combo box helpers. The three button types draw their own icons over the look-and-feel background
 * and fade them when disabled. Name labels show an error-coloured placeholder when their
 * validation style marks them, and they copy their owner's text-editor colours. applyLabelColours
 * is run at setup, when the editor opens, and whenever the owner's look and feel, colours or
 * parent change. fillArticulationBox and articulationOf map between an articulation string and the
 * box's item IDs, with ID 1 meaning unmapped.
 */
#include "pluginhost/bulk/BulkNoteTableWidgets.h"

#include "pluginhost/bulk/BulkNoteTableTexts.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

namespace kalvor::pluginhost::detail
{
    namespace
    {
        // Item ID for "Unmapped". JUCE combo boxes reserve 0 for "nothing selected", so IDs start
        // at 1. Standard names follow from 2, and articulationOf tests this ID to return an empty
        // articulation.
        constexpr int unmappedItemId = 1;

        /** The icon colour of the table's small buttons, faded while they are disabled. */
        juce::Colour iconColour (const juce::Component& button)
        {
            // Disabled buttons keep the same hue but at 40% alpha.
            return button.isEnabled() ? StudioColours::textPrimary : StudioColours::textPrimary.withMultipliedAlpha (0.4f);
        }

        void paintSmallButtonBackground (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
        {
            // Uses the look and feel's normal button background in the button's own colour, so the
            // icon buttons match the other text buttons.
            button.getLookAndFeel().drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
        }
    } // namespace

    void AuditionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        paintSmallButtonBackground (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        // The icon sits in a 20 by 20 square centred in the button. For a 28 by 24 button that
        // gives left 4 and top 2, so the triangle runs from x 11 to 19, with its point at y 12.
        const auto left = (float) (getWidth() - 20) / 2.0f;
        const auto top = (float) (getHeight() - 20) / 2.0f;

        juce::Path triangle;
        triangle.addTriangle (left + 7.0f, top + 5.0f, left + 15.0f, top + 10.0f, left + 7.0f, top + 15.0f);
        g.setColour (iconColour (*this));
        g.fillPath (triangle);
    }

    void EnabledToggle::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // Draws only a 16-pixel tick box centred in the button. The button text is never painted.
        getLookAndFeel().drawTickBox (g,
                                      *this,
                                      (float) (getWidth() - 16) / 2.0f,
                                      (float) (getHeight() - 16) / 2.0f,
                                      16.0f,
                                      16.0f,
                                      getToggleState(),
                                      isEnabled(),
                                      shouldDrawButtonAsHighlighted,
                                      shouldDrawButtonAsDown);
    }

    void GroupToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        paintSmallButtonBackground (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        const auto cx = (float) getWidth() / 2.0f;
        const auto cy = (float) getHeight() / 2.0f;

        juce::Path chevron;

        // The text acts as the state flag: ">" draws a right-pointing chevron, and anything else
        // draws a downward one. Each chevron spans 8 pixels around the centre.
        if (getButtonText() == ">")
        {
            chevron.startNewSubPath (cx - 2.0f, cy - 4.0f);
            chevron.lineTo (cx + 2.0f, cy);
            chevron.lineTo (cx - 2.0f, cy + 4.0f);
        }
        else
        {
            chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
            chevron.lineTo (cx, cy + 2.0f);
            chevron.lineTo (cx + 4.0f, cy - 2.0f);
        }

        g.setColour (iconColour (*this));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void InstrumentNameLabel::paint (juce::Graphics& g)
    {
        getLookAndFeel().drawLabel (g, *this);

        // The placeholder is painted only when the label is empty, not in edit mode and marked
        // with a validation error. While editing, the editor's own empty text (set in
        // setUpNameLabel) takes over.
        if (getText().isNotEmpty() || isBeingEdited() || ! styleproperties::hasValidationError (*this))
            return;

        g.setColour (StudioColours::error);
        g.setFont (getFont());
        // Drawn on one line inside the label's border, with the label's font, justification and
        // squeeze limit.
        g.drawFittedText (placeholder, getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(), 1, getMinimumHorizontalScale());
    }

    void NameLabelOwner::lookAndFeelChanged()
    {
        // A new look and feel can change the colours findColour returns, so they are copied again.
        applyLabelColours (*this, label);
    }

    void NameLabelOwner::colourChanged()
    {
        applyLabelColours (*this, label);
    }

    void NameLabelOwner::parentHierarchyChanged()
    {
        // Reparenting can change which look and feel applies, so the colours are copied again.
        applyLabelColours (*this, label);
    }

    // Called from the NameLabelOwner callbacks, from setUpNameLabel and from each editor opening,
    // so the label always follows the owner's current theme and error state.
    void applyLabelColours (juce::Component& owner, InstrumentNameLabel& label)
    {
        const auto background = owner.findColour (juce::TextEditor::backgroundColourId);
        const auto text = owner.findColour (juce::TextEditor::textColourId);
        // The validation error wins over the themed outline.
        const auto outline = styleproperties::hasValidationError (label) ? StudioColours::error
                                                                         : owner.findColour (juce::TextEditor::outlineColourId);

        label.setColour (juce::Label::backgroundColourId, background);
        label.setColour (juce::Label::backgroundWhenEditingColourId, background);
        label.setColour (juce::Label::textColourId, text);
        label.setColour (juce::Label::textWhenEditingColourId, text);
        label.setColour (juce::Label::outlineColourId, outline);
        label.setColour (juce::Label::outlineWhenEditingColourId, outline);

        // An editor that is already open keeps the colours it was created with, so its outlines
        // are updated too. Otherwise the error outline would not show until the next edit.
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setColour (juce::TextEditor::outlineColourId, outline);
            editor->setColour (juce::TextEditor::focusedOutlineColourId, outline);
        }
    }

    void setUpNameLabel (juce::Component& owner, InstrumentNameLabel& label)
    {
        // Editable on a single or double click. The last argument false means losing focus keeps
        // the typed text instead of discarding it.
        label.setEditable (true, true, false);
        label.setFont (juce::Font (16.0f, juce::Font::plain));
        label.setBorderSize ({ 1, 8, 1, 4 });
        // Captures owner and label by reference, so the label must not outlive its owner. In the
        // owners, the label is a member.
        label.onEditorShow = [&owner, &label]
        {
            if (auto* editor = label.getCurrentTextEditor())
                editor->setTextToShowWhenEmpty (label.placeholder, StudioColours::error);

            applyLabelColours (owner, label);
        };

        applyLabelColours (owner, label);
    }

    void fillArticulationBox (juce::ComboBox& box, const juce::String& articulation)
    {
        box.clear (juce::dontSendNotification);
        box.addItem (bulknotetabletexts::unmapped, unmappedItemId);

        const auto& names = capturegrouping::standardArticulationNames();
        // 0 here means "not found yet". An empty articulation selects Unmapped at once.
        auto selected = articulation.isEmpty() ? unmappedItemId : 0;

        for (size_t i = 0; i < names.size(); ++i)
        {
            // An empty name would still use up its ID.
            const auto id = unmappedItemId + 1 + (int) i;

            if (names[i].isEmpty())
                continue;

            box.addItem (names[i], id);

            if (names[i] == articulation)
                selected = id;
        }

        // An articulation that is not a standard name gets the ID after the last standard one, so
        // it never clashes. With 10 names it gets 12, and its own text becomes the item.
        if (selected == 0)
        {
            selected = unmappedItemId + 1 + (int) names.size();
            box.addItem (articulation, selected);
        }

        box.setSelectedId (selected, juce::dontSendNotification);
    }

    juce::String articulationOf (const juce::ComboBox& box)
    {
        // For any other item the box's text is the articulation, including a custom item added by
        // fillArticulationBox.
        return box.getSelectedId() == unmappedItemId ? juce::String() : box.getText();
    }
} // namespace kalvor::pluginhost::detail
