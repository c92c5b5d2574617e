/*
 * Builds the editor around its pad, which makes the processor emit a note, and keeps its size in
 * step with the processor's editor-size parameter. The constructor registers as a listener and
 * sizes the editor once. Each later change posts an async update, and the destructor unregisters
 * and cancels any update still pending.
 */
#include "tools/testinstrument/TestInstrumentEditor.h"

#include "tools/testinstrument/TestInstrumentProcessor.h"

namespace kalvor::testinstrument
{
    TestInstrumentEditor::TestInstrumentEditor (TestInstrumentProcessor& owner)
        : AudioProcessorEditor (owner),
          instrument (owner)
    {
        pad.setComponentID ("pad");
        pad.onClick = [this]
        { instrument.pressPad(); };
        addAndMakeVisible (pad);

        // The setting is read only here, so changing "Editor resizable" later has no effect on an
        // editor that is already open.
        if (instrument.isEditorResizable())
        {
            const auto smallest = editorSizes.front();
            setResizable (true, false);
            setResizeLimits (smallest.width, smallest.height, editorMaximumSize.width, editorMaximumSize.height);
            getConstrainer()->setFixedAspectRatio (editorAspectRatio);
        }

        instrument.getEditorSizeParameter().addListener (this);
        // Called directly, so the editor has its parameter's size before a host first shows it.
        handleAsyncUpdate();
    }

    TestInstrumentEditor::~TestInstrumentEditor()
    {
        instrument.getEditorSizeParameter().removeListener (this);
        // Cancelling stops a posted update from resizing an editor that is already destroyed.
        cancelPendingUpdate();
    }

    // Parameter changes can arrive on the audio thread; running the resize here keeps setSize on
    // the message thread.
    void TestInstrumentEditor::handleAsyncUpdate()
    {
        // Out-of-range values are clamped to the table, so a value of 5 gives index 3, which is
        // 640 x 480.
        const auto index = juce::jlimit (0, static_cast<int> (editorSizes.size()) - 1, instrument.getEditorSizeParameter().get());
        const auto size = editorSizes[static_cast<std::size_t> (index)];
        setSize (size.width, size.height);
    }

    void TestInstrumentEditor::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff202830));
    }

    void TestInstrumentEditor::resized()
    {
        // The pad fills all but a 10-pixel margin: 180 x 130 at the smallest size.
        pad.setBounds (getLocalBounds().reduced (10));
    }
} // namespace kalvor::testinstrument
