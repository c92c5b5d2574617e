#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"

#include <cstdint>
#include <vector>

namespace kalvor::pluginhost
{
    /** The cell, or part of a group, a table problem concerns. Stored as a 32-bit int. */
    enum class BulkCaptureField : std::int32_t
    {
        /** No row is selected for capture. */
        selection = 0,
        name = 1,
        midiNote = 2,
        controllerValue = 3,
        articulation = 4,
        padName = 5
    };

    /** One problem of the bulk table, with the row and field that show it. */
    struct BulkCaptureTableProblem
    {
        /** The sentence shown to the user. */
        juce::String message;

        BulkCaptureField field = BulkCaptureField::selection;

        /** The row concerned, or -1 for the table as a whole. */
        std::int32_t row = -1;

        /** A controller-range problem of a shared articulation: it stops a capture but not
            a preset save. */
        bool rangeProblem = false;

        bool operator== (const BulkCaptureTableProblem&) const = default;
    };

    /** True when a row or pad name can serve as a file and folder name on every platform:
        not blank nor padded with blanks, not ending in ".", at most 180 UTF-8 bytes, none
        of the characters that are reserved in file names or that JUCE's legal-file-name
        rule removes, no control characters, and not a Windows device name. */
    bool isValidCaptureFileName (const juce::String& name);

    /** Every problem of the table rows: row values, the selection, explicit shared groups
        that disagree, and shared articulations whose controller values cannot form
        controller ranges. Never stops early, so one row may have several problems. */
    std::vector<BulkCaptureTableProblem> validateBulkCaptureInstruments (const std::vector<BulkCaptureInstrument>& rows);

    /** The first problem of a configuration as a sentence, empty when there is none.
        `forCapture` is the strict check made before a capture starts; without it, an
        empty selection, controller-range problems and output mapping problems do not
        stop a preset from being saved or loaded. */
    juce::String validateBulkCaptureConfiguration (const BulkCaptureConfiguration& configuration, bool forCapture);
} // namespace kalvor::pluginhost
