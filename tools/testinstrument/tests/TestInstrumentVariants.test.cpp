// The test instrument's editor, its plain build, the pass-through effect and a bundle
// that cannot load.

#include "tools/testinstrument/tests/InstrumentTestHelpers.h"

#include "app/Utf8Text.h"
#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::testinstrument::tests;
    using namespace kalvor::testsupport;

    /** The instrument's editor shown on the desktop, deleted before the instance goes. */
    struct OpenEditor
    {
        // createEditorIfNeeded may return null. Only an editor that was made is put on the
        // desktop.
        explicit OpenEditor (juce::AudioPluginInstance& plugin)
            : editor (plugin.createEditorIfNeeded())
        {
            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }

        ~OpenEditor()
        {
            // Tells the processor before the unique_ptr deletes the editor, so the instance no
            // longer reports an active editor.
            if (editor != nullptr)
                editor->processor.editorBeingDeleted (editor.get());
        }

        bool hasSize (int width, int height) const
        {
            // Sizes set by the instrument arrive through the message loop, so this pumps messages
            // until the size matches or pumpMessagesUntil gives up.
            return pumpMessagesUntil ([&]
                                      { return editor->getWidth() == width && editor->getHeight() == height; });
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
} // namespace

TEST (TestInstrumentVariants, EditorOpensSmallResizesItselfAndCloses)
{
    auto plugin = createTestPlugin();
    ASSERT_TRUE (plugin->hasEditor());

    {
        OpenEditor open (*plugin);
        ASSERT_NE (open.editor, nullptr);
        EXPECT_TRUE (open.hasSize (200, 150));

        // The instrument resizes its own editor when "Editor size" changes.
        setTestInstrumentParameter (*plugin, ti::editorSizeParameter, 1);
        EXPECT_TRUE (open.hasSize (320, 240));
    }

    // Closing the editor leaves no active editor on the instance.
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);

    setTestInstrumentParameter (*plugin, ti::noEditorParameter, 1);
    EXPECT_FALSE (plugin->hasEditor());
}

TEST (TestInstrumentVariants, ResizableEditorKeepsItsAspectRatioAndMinimumSize)
{
    auto plugin = createTestPlugin();
    setTestInstrumentParameter (*plugin, ti::editorResizableParameter, 1);
    OpenEditor open (*plugin);
    ASSERT_TRUE (open.hasSize (200, 150));

    // The host asks the plug-in to check each size it gives the editor.
    open.editor->setSize (800, 800);
    EXPECT_EQ (open.editor->getWidth() * 3, open.editor->getHeight() * 4);
    EXPECT_LE (open.editor->getWidth(), 800);

    // A size below the minimum is raised to at least 200 by 150.
    open.editor->setSize (50, 40);
    EXPECT_GE (open.editor->getWidth(), 200);
    EXPECT_GE (open.editor->getHeight(), 150);
}

TEST (TestInstrumentVariants, PlainBuildHasNoEditorAndNoMidiOutput)
{
    const auto description = describeTestPlugin (plainTestInstrumentBundle());
    EXPECT_EQ (description.name, "Kalvor Plain Test Instrument");
    EXPECT_TRUE (description.isInstrument);
    // The plain build must have its own identifier, so that a host can tell it from the full
    // instrument.
    EXPECT_NE (description.createIdentifierString(), describeTestPlugin().createIdentifierString());

    auto plugin = createTestPlugin (description);
    EXPECT_FALSE (plugin->hasEditor());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (false), ti::busCount);
}

TEST (TestInstrumentVariants, EffectIsNoInstrumentAndPassesItsInputThrough)
{
    const auto description = describeTestPlugin (testEffectBundle());
    EXPECT_EQ (description.name, "Kalvor Test Effect");
    EXPECT_FALSE (description.isInstrument);

    auto plugin = createTestPlugin (description, rate, 256);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    plugin->prepareToPlay (rate, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    // The two channels carry different ramps, 0.001 * i and -0.002 * i, so a swapped or mixed
    // channel would show.
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.001f * (float) i);
        buffer.setSample (1, i, -0.002f * (float) i);
    }

    // A copy is taken before processBlock, which works on buffer in place.
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));

    plugin->releaseResources();
}

TEST (TestInstrumentVariants, BrokenBundleFailsWithTheFrameworksError)
{
    TestFolder folder ("broken-plugin");
    // The broken bundle is written into a temporary folder.
    const auto bundle = writeBrokenTestPlugin (kalvor::studio::fileOf (folder.path()));

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, testPluginFile (bundle).getFullPathName());
    // A scan of the broken bundle finds no types.
    EXPECT_TRUE (found.isEmpty());

    auto description = describeTestPlugin();
    // A working description pointed at the broken file, so that only the file differs.
    description.fileOrIdentifier = testPluginFile (bundle).getFullPathName();

    // Loading it must throw the framework's own message.
    EXPECT_EQ (messageOf ([&]
                          { createTestPlugin (description); }),
               "Unable to load VST-3 plug-in file");
}
