// The bulk capture page's layout at any size and its painting.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/TextCase.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // Removes up to `amount` pixels from the top of the area, never more than it holds.
        juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
        {
            return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
        }

        // Like takeTop, the amount is clamped to 0..height, so a negative amount takes nothing and
        // an oversized one takes the whole remaining area.
        juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int amount)
        {
            return area.removeFromBottom (juce::jlimit (0, area.getHeight(), amount));
        }

        // Same clamping as takeTop, applied to the width.
        juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
        {
            return area.removeFromLeft (juce::jlimit (0, area.getWidth(), amount));
        }

        // Same clamping as takeTop, applied to the width.
        juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
        {
            return area.removeFromRight (juce::jlimit (0, area.getWidth(), amount));
        }

        // Measures the caption's text upper-cased, in the caption font; resized uses the
        // difference between two captions to line up the second settings column.
        float captionTextWidth (const juce::Label& caption)
        {
            return capturetable::makeCaptionFont().getStringWidthFloat (textcase::upperCase (caption.getText()));
        }

        // Lays components (or, for null, gaps) of the given widths along the row from its
        // left or right end, each clipped to what remains.
        void placeAlong (juce::Rectangle<int>& row, bool fromRight, std::initializer_list<std::pair<juce::Component*, int>> items)
        {
            for (const auto& [component, width] : items)
            {
                // Items are taken in list order, so with fromRight the first item lands at the far
                // right edge and later items move leftwards.
                const auto cell = fromRight ? takeRight (row, width) : takeLeft (row, width);

                // A null entry still uses up its width, which is how the gaps are made.
                if (component != nullptr)
                    component->setBounds (cell);
            }
        }

        // Places a caption band on top of a column and the column's content below it.
        void placeColumn (juce::Rectangle<int> column, juce::Component& caption, juce::Component& content)
        {
            // The caption band is a fixed 28 px. A column shorter than that gives the whole height
            // to the caption and leaves the content zero high.
            caption.setBounds (takeTop (column, 28));
            content.setBounds (column);
        }
    } // namespace

    // Returns the notes table's width. Without a stored fraction it prefers about 44% of the room,
    // capped at 550, and widens or narrows this toward the tables' preferred widths. Example: iw
    // 1012 gives avail 1000 and preferred 440; with nA 300 and nB 500 the sum fits, so a is
    // min(440, max(300, 500)) = 440.
    int BulkPluginCaptureComponent::layoutNotesWidth (int iw, std::optional<double> notesFraction, int nA, int nB)
    {
        // The 12 px subtracted is the notes divider placed between the two columns.
        const auto avail = juce::jmax (0, iw - 12);
        int a = 0;

        if (notesFraction.has_value())
            a = juce::roundToInt (avail * *notesFraction);
        else
        {
            const auto preferred = juce::jmin (avail * 44 / 100, 550);

            // When both preferred widths fit, a notes table wider than the preference keeps its
            // full width. Otherwise the notes column grows up to the preference, but only into
            // space the outputs table does not need.
            if (nA + nB <= avail)
                a = nA > preferred ? nA : juce::jmin (preferred, juce::jmax (nA, avail - nB));
            else
                a = preferred;
        }

        const auto minW = juce::jmin (avail / 2, 220);
        // Keeps each column at least minW wide (220, or half the room when narrow). Example: avail
        // 1000 clamps a into 220..780.
        a = a < minW ? minW : juce::jmin (a, avail - minW);
        // Stops a from exceeding the inner width.
        return juce::jmin (a, iw);
    }

    // Splits the room between the notes table, the editor and the outputs table, with two 12 px
    // dividers. Each part gets at least minW. If the editor would be left with less than minW, the
    // two tables are scaled back in proportion to how far each exceeds minW. Example: avail 1000,
    // fractions 0.5 and 0.4 give a 500 and b 400, so the editor would get 100. Then k is 460, a
    // becomes 220 + round(340 * 280 / 460) = 427, b becomes 353, and the editor keeps exactly 220.
    std::pair<int, int> BulkPluginCaptureComponent::layoutEmbeddedWidths (int iw, double notesFraction, double outputsFraction)
    {
        const auto avail = juce::jmax (0, iw - 24);
        const auto minW = juce::jmin (avail / 3, 220);
        auto a = juce::jmax (minW, juce::roundToInt (avail * notesFraction));
        auto b = juce::jmax (minW, juce::roundToInt (avail * outputsFraction));

        if (avail - minW < a + b)
        {
            const auto k = a + b - 2 * minW;
            // k < 1 only guards the division; 3 * minW never exceeds avail because minW is at most
            // avail / 3.
            a = k < 1 ? minW : minW + juce::roundToInt ((double) (avail - 3 * minW) * (a - minW) / k);
            b = avail - minW - a;
        }

        // Only a is capped by iw. The editor's width is taken later as avail - a - b.
        return { juce::jmin (a, iw), b };
    }

    void BulkPluginCaptureComponent::resized()
    {
        const auto W = getWidth();
        const auto H = getHeight();
        // iw is the width inside the 12 px margins on both sides, and area starts at (12, 12).
        const auto iw = juce::jmax (0, W - 24);
        auto area = juce::Rectangle<int> (12, 12, iw, juce::jmax (0, H - 24));

        // The header spans the full width, up to 40 px high. Taking 32 from area, which starts at
        // y 12, puts the content at y 44, just below it.
        capturetable::layoutPageHeader ({ 0, 0, W, juce::jmin (H, 40) }, backButton, titleLabel, countsCaption);
        takeTop (area, 32);

        auto presetRow = takeTop (area, 28);
        // From the right: delete, save as, save, load, new, then an 8 px gap. Whatever is left
        // goes to the preset combo.
        placeAlong (presetRow, true, { { &deletePresetButton, 72 }, { nullptr, 5 }, { &saveAsPresetButton, 100 }, { nullptr, 5 }, { &savePresetButton, 60 }, { nullptr, 5 }, { &loadPresetButton, 60 }, { nullptr, 5 }, { &newPresetButton, 60 }, { nullptr, 8 } });
        presetCombo.setBounds (presetRow);
        // The preset combo's right edge is the line the processing mode combo is right-aligned to
        // below.
        const auto right = presetCombo.getRight();

        // First settings row: passes and round robins, then the duplicates toggle and the
        // processing mode where they fit.
        takeTop (area, 8);
        auto row = takeTop (area, 30);
        const auto c1 = 140;
        // c2 is 140 plus however much wider the round robins caption text is than the passes
        // caption. It shrinks below 140 when that caption is narrower, and the controller row
        // reuses c1 and c2 so its columns line up.
        const auto c2 = 140 + juce::roundToInt (captionTextWidth (maxRoundRobinsCaption) - captionTextWidth (passesCaption));
        {
            // The slider pairs are laid out on a copy, so row stays whole for the toggle and the
            // combo.
            auto strip = row;
            passesCaption.setBounds (takeLeft (strip, c1));
            passesSlider.setBounds (takeLeft (strip, 90));
            takeLeft (strip, 12);
            maxRoundRobinsCaption.setBounds (takeLeft (strip, c2));
            maxRoundRobinsSlider.setBounds (takeLeft (strip, 90));
            takeLeft (strip, 12);
            const auto x1 = strip.getX();

            const auto toggleW = (int) std::ceil (juce::Font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain).getStringWidthFloat ("Remove duplicates")) + 30;
            const auto comboW = (int) std::ceil (processingModeCombo.getLookAndFeel().getComboBoxFont (processingModeCombo).getStringWidthFloat (processingModeCombo.getItemText (1))) + 37;

            auto x = x1;
            auto available = strip.getWidth();

            // If the toggle, an 8 px gap and the combo do not all fit before the preset combo's
            // right edge, they wrap to a new row 4 px lower, starting at the left margin with the
            // full inner width.
            if (right - x1 < comboW + 8 + toggleW)
            {
                takeTop (area, 4);
                row = takeTop (area, 30);
                x = 12;
                available = iw;
            }

            removeDuplicatesToggle.setBounds (x, row.getY(), juce::jmax (0, juce::jmin (toggleW, available)), row.getHeight());
            // The gap after the toggle is up to 8 px, but never more than the width left over.
            auto x2 = removeDuplicatesToggle.getRight() + juce::jmin (8, juce::jmax (0, available - removeDuplicatesToggle.getWidth()));

            // If the combo still does not fit after the toggle, it moves to a row of its own.
            if (right - x2 < comboW)
            {
                takeTop (area, 4);
                row = takeTop (area, 30);
                x2 = 12;
            }

            // The combo is at most 250 wide, ends at the preset combo's right edge, and is zero
            // wide if there is no room.
            const auto comboWidth = juce::jlimit (0, 250, right - x2);
            processingModeCombo.setBounds (right - comboWidth, row.getY(), comboWidth, row.getHeight());
        }

        takeTop (area, 8);
        const auto controllerRow = takeTop (area, 30);
        controllerCaption.setBounds (12, controllerRow.getY(), c1, controllerRow.getHeight());
        controllerSlider.setBounds (12 + c1, controllerRow.getY(), 90, controllerRow.getHeight());
        controllerStepCaption.setBounds (12 + c1 + 90 + 12, controllerRow.getY(), c2, controllerRow.getHeight());
        controllerStepSlider.setBounds (12 + c1 + 90 + 12 + c2, controllerRow.getY(), 90, controllerRow.getHeight());
        // Empty bounds keep this toggle out of the layout.
        automaticDiscoveryToggle.setBounds ({});

        takeTop (area, 14);
        // The separator is a 1 px line, recorded here for paint.
        upperSeparator = { 12, area.getY(), iw, juce::jmin (1, area.getHeight()) };
        takeTop (area, 1);
        takeTop (area, 12);

        if (hiHatDiscovery.isVisible())
        {
            // The hi-hat panel gets taller as the page gets narrower. Example: iw 600 gives base
            // 202 and extra 20, so 222 px.
            const auto base = iw >= 660 ? 164 : iw >= 380 ? 202
                                            : iw >= 316   ? 240
                                                          : 278;
            const auto extra = iw >= 560 ? 20 : 38;
            hiHatDiscovery.setBounds (takeTop (area, base + extra));
            takeTop (area, 12);
        }

        // From the bottom up: status, problem, the bottom row, the progress bar, the separator.
        statusLabel.setBounds (takeBottom (area, capturetable::getWrappedLabelHeight (statusLabel, iw, 42)));
        // An empty problem label takes no height.
        problemLabel.setBounds (takeBottom (area, problemLabel.getText().isEmpty() ? 0 : capturetable::getWrappedLabelHeight (problemLabel, iw, 30)));

        // 304 is the cancel button (124), an 8 px gap and the 172 px start button.
        const auto buttonsW = cancelButton.isVisible() ? 304 : 172;
        const auto stripW = juce::jmax (0, iw - buttonsW - 12);
        // Below 650 px the settings strip is wider than its viewport (see settingsStrip.setSize),
        // so the row grows by a scrollbar's thickness.
        auto bottomRow = takeBottom (area, 30 + (stripW < 650 ? settingsViewport.getScrollBarThickness() : 0));
        {
            // The buttons stay 30 px high at the top of the row, so any extra height sits only
            // under the viewport.
            auto buttons = takeRight (bottomRow, juce::jmin (buttonsW, iw)).withHeight (juce::jmin (30, bottomRow.getHeight()));

            if (cancelButton.isVisible())
            {
                cancelButton.setBounds (takeRight (buttons, 124));
                takeRight (buttons, 8);
            }

            startButton.setBounds (buttons);
            const auto rest = bottomRow.getWidth();
            // The viewport takes what remains, less a 12 px gap before the buttons.
            settingsViewport.setBounds (bottomRow.withWidth (rest - juce::jmin (12, rest)));
        }

        takeBottom (area, 12);

        if (progressBar.isVisible())
        {
            progressBar.setBounds (takeBottom (area, 22));
            takeBottom (area, 12);
        }

        // Besides drawing this line, paint starts the darker footer at its bottom edge.
        lowerSeparator = takeBottom (area, 1).withX (12).withWidth (iw);
        takeBottom (area, 14);

        // The tables, with the editor between them when it is embedded.
        tablesArea = { 12, area.getY(), iw, area.getHeight() };
        outputsDivider.setVisible (embeddedMode);
        auto columns = tablesArea;

        if (! embeddedMode)
        {
            // When the editor is not embedded, the editor, its caption and the second divider get
            // empty bounds.
            embeddedEditor.setBounds ({});
            pluginCaption.setBounds ({});
            outputsDivider.setBounds ({});

            const auto a = layoutNotesWidth (iw, notesWidthFraction, noteTable.getColumns().getPreferredWidth(), outputTable.getColumns().getPreferredWidth());

            placeColumn (takeLeft (columns, a), notesCaption, noteTable);
            notesDivider.setBounds (takeLeft (columns, 12));
            placeColumn (columns, outputsCaption, outputTable);
        }
        else
        {
            // This must match layoutEmbeddedWidths' own avail, so that avail - a - b is the
            // editor's width.
            const auto avail = juce::jmax (0, iw - 24);
            const auto [a, b] = layoutEmbeddedWidths (iw, embeddedNotesFraction, embeddedOutputsFraction);

            placeColumn (takeLeft (columns, a), notesCaption, noteTable);
            notesDivider.setBounds (takeLeft (columns, 12));
            placeColumn (takeLeft (columns, avail - a - b), pluginCaption, embeddedEditor);
            outputsDivider.setBounds (takeLeft (columns, 12));
            placeColumn (columns, outputsCaption, outputTable);
        }

        // The settings strip scrolls sideways when the page is narrow.
        settingsStrip.setSize (juce::jmax (650, settingsViewport.getWidth()), 30);
        auto strip = settingsStrip.getLocalBounds();
        // noteTableActions is already a pointer, unlike the other entries.
        placeAlong (strip, false, { { noteTableActions, 142 }, { nullptr, 12 }, { &showPluginButton, 120 }, { nullptr, 8 }, { &pluginViewCombo, 180 }, { nullptr, 8 }, { &detectButton, 180 } });

        // paint depends on the separator rectangles just recomputed.
        repaint();
    }

    void BulkPluginCaptureComponent::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff2b2e35));

        g.setColour (juce::Colour (0xff1a1d22));
        // Everything below the lower separator, across the full width, is filled in the darker
        // footer colour.
        g.fillRect (juce::Rectangle<int> (0, lowerSeparator.getBottom(), getWidth(), juce::jmax (0, getHeight() - lowerSeparator.getBottom())));

        for (auto* caption : { &notesCaption, &outputsCaption, &pluginCaption })
        {
            // The plugin caption has empty bounds when the editor is not embedded, so it is
            // skipped.
            if (caption == &pluginCaption && ! embeddedMode)
                continue;

            const auto bounds = caption->getBounds();
            g.setColour (juce::Colour (0xff20252d));
            g.fillRect (bounds);
            g.setColour (juce::Colour (0xff343b45));
            // Draws a 1 px line along the bottom of each caption band; jmin avoids going above an
            // empty band.
            g.fillRect (bounds.withTop (bounds.getBottom() - juce::jmin (bounds.getHeight(), 1)));
        }

        g.setColour (findColour (juce::ComboBox::outlineColourId));
        g.fillRect (upperSeparator);
        g.fillRect (lowerSeparator);
    }
} // namespace kalvor::pluginhost
