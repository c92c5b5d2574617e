#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** How a hosted plug-in editor is sized to the space a page gives it. */
namespace kalvor::pluginhost::editorsizing
{
    /** Makes a hosted editor whose plug-in view can be resized say so through
        isResizable(). The framework's VST3 host window of JUCE 7 never does, although it
        hands every resize on to a view that can be resized (after letting the view constrain
        it) and keeps any other view at the view's own size; a resize by one pixel tells the
        two apart. Runs once per editor, once the editor is showing and its view attached;
        does nothing where the framework sets the flag itself. */
    void detectResizableView (juce::AudioProcessorEditor& editor);

    /** The size a resizable editor takes when offered the available size: kept to the fixed
        aspect ratio and checked by the editor's constrainer, as the host shrinks it, then
        (where the framework's constrainer does not ask the plug-in) answered by the plug-in's
        view itself, which may refuse to go below its minimum size. */
    juce::Rectangle<int> constrainEditorSize (juce::AudioProcessorEditor& editor, juce::Rectangle<int> available);
} // namespace kalvor::pluginhost::editorsizing
