// The page's entry points for a run, an output detection, a hi-hat discovery and the
// audition of a row, and the back and cancel controls they share.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

namespace kalvor::pluginhost
{
    void BulkPluginCaptureComponent::startCapture()
    {
        // A press reveals the problems the tables mark on their rows.
        showTableProblems = true;
        refreshStatus();
    }

    void BulkPluginCaptureComponent::startDetection()
    {
        refreshStatus();
    }

    void BulkPluginCaptureComponent::startHiHatDiscovery (int, int, int)
    {
        refreshStatus();
    }

    void BulkPluginCaptureComponent::audition (const BulkCaptureInstrument&)
    {
    }

    void BulkPluginCaptureComponent::stopAuditionNote()
    {
        ++auditionGeneration;

        if (auditionNote >= 0)
            session.sendLiveMidiMessage (juce::MidiMessage::noteOff (auditionChannel, auditionNote));

        auditionNote = -1;
    }

    void BulkPluginCaptureComponent::cancelOperation()
    {
        if (! isOperationRunning())
        {
            if (backFunction != nullptr)
                backFunction();

            return;
        }

        cancelRequested = true;

        if (runner != nullptr)
            runner->cancel();

        if (hiHatRunner != nullptr)
            hiHatRunner->cancel();

        refreshStatus();
    }
} // namespace kalvor::pluginhost
