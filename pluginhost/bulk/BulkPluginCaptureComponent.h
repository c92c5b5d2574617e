#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvor::pluginhost
{
    /** The bulk capture page. So far it holds the check of a planned run against the kit
        that receives its sounds, and the test that tells a problem the tables show from
        other problems of the page. */
    class BulkPluginCaptureComponent : public juce::Component
    {
    public:
        /** Checks the configuration's enabled rows against the kit file before anything is
            captured, and returns the sound names the kit already uses (no two equal
            ignoring case). Throws std::runtime_error with the sentence the user sees when
            the captured sounds would not fit into the kit or would block its export.
            Reads the kit and its sound projects synchronously; message thread. */
        static juce::StringArray checkDestinationKit (const juce::File& kitFile, const BulkCaptureConfiguration& configuration);

        /** Adds the names of one sound of the kit to `names`, skipping those already there
            ignoring case: the file name of the path (resolved against the kit folder)
            without its extension, and the project's own "name" when the path names a
            readable regular file. */
        static void addExistingSoundNames (const juce::File& kitFolder, const juce::String& soundPath, juce::StringArray& names);

        /** True when the plan has another enabled row that goes into the same mapping. */
        static bool sharesMappingKeyWithOtherRow (const BulkCaptureInstrument& row, const std::vector<BulkCaptureInstrument>& rows);

        /** True when both rows are enabled and share one non-empty mapping key. */
        static bool haveSameMappingKey (const BulkCaptureInstrument& a, const BulkCaptureInstrument& b);

        /** True when the problem text is one the output mapping table (any but a problem
            of the plug-in's buses themselves) or the instrument table (selection, name or
            controller value) already shows. */
        static bool isTableRowProblem (const BulkCaptureConfiguration& configuration, const juce::String& problem);
    };
} // namespace kalvor::pluginhost
