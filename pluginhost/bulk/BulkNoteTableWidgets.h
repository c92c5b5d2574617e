#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small widgets of the bulk instrument table's rows and group headers, and the two
    helpers their owners share. Message thread only. */
namespace kalvor::pluginhost::detail
{
    /** A play icon on the usual button background; the text is not drawn. */
    class AuditionButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** A centred 16-pixel tick box without text; the style marks a validation error. */
    class EnabledToggle : public juce::ToggleButton
    {
    public:
        using juce::ToggleButton::ToggleButton;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** A chevron: pointing right for the text ">", down for anything else. */
    class GroupToggleButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** A name label that, while empty, unedited and marked erroneous, shows its
        placeholder in the error colour. */
    class InstrumentNameLabel : public juce::Label
    {
    public:
        InstrumentNameLabel() = default;

        /** Shown in the error colour while the label is empty and marked. */
        juce::String placeholder { "Enter instrument name..." };

        void paint (juce::Graphics& g) override;
    };

    /** A row or a group header of the bulk table: its name label takes the owner's
        text-editor colours again whenever they may have changed. */
    class NameLabelOwner : public juce::Component
    {
    public:
        /** The label is the owner's member; it is not touched before the owner is built. */
        explicit NameLabelOwner (InstrumentNameLabel& ownersLabel) : label (ownersLabel) {}

        void lookAndFeelChanged() override;
        void colourChanged() override;
        void parentHierarchyChanged() override;

    private:
        InstrumentNameLabel& label;
    };

    /** Gives the label the owner's text-editor colours, with the error colour as outline
        while the label is marked erroneous; an open editor gets the same outline. */
    void applyLabelColours (juce::Component& owner, InstrumentNameLabel& label);

    /** Makes the label editable by a single or double click, keeping the edit when focus
        goes, in the table's name font and border; its editor shows the placeholder in the
        error colour, and the label takes the owner's colours. */
    void setUpNameLabel (juce::Component& owner, InstrumentNameLabel& label);

    /** Fills an articulation box: "Unmapped" (ID 1), the standard articulation names (IDs
        from 2) and, for an articulation that is none of them, one more item with its text.
        Selects the articulation without notification. */
    void fillArticulationBox (juce::ComboBox& box, const juce::String& articulation);

    /** The articulation a box's selection stands for: empty for "Unmapped". */
    juce::String articulationOf (const juce::ComboBox& box);
} // namespace kalvor::pluginhost::detail
