/*
 * Builds and reads back the picker's settings file, and reads the text a picker row draws, for the
 * picker tests. writeScanSettings stores a KnownPluginList as XML under the "knownPluginList" key
 * of a properties file. savedKnownPluginList parses that file back to its KNOWNPLUGINS element,
 * which savedPluginNames and savedFailedPlugins walk for PLUGIN and BLACKLISTED children. rowTexts
 * paints each visible column of a row through the table's own model into a throwaway component and
 * collects what was drawn. A global test environment keeps one studio look for the whole run, and
 * settle and waitForModalComponent pump the message loop until a posted sentinel runs or a modal
 * component appears.
 */
#include "pluginhost/screens/tests/PickerTestHelpers.h"

#include "pluginhost/screens/tests/StudioLookForTests.h"

#include "testsupport/DrawnText.h"
#include "testsupport/MessageLoop.h"

#include <gtest/gtest.h>

namespace pickertest
{
    namespace
    {
        /** The picker's tests run in the studio's look from first to last, as the studio
            itself does. The framework keeps the text it has laid out, keyed by the font's
            name rather than its typeface: a look installed for one test only would find
            the rows of earlier tests laid out in another typeface under the same name, in
            whatever order the tests ran. */
        class StudioLookEnvironment final : public ::testing::Environment
        {
        public:
            void SetUp() override { look = std::make_unique<StudioLookForTests>(); }
            // The look is held only by this member, so dropping it here after the last test ends
            // its use for the run.
            void TearDown() override { look.reset(); }

        private:
            std::unique_ptr<StudioLookForTests> look;
        };

        // Registered during static initialisation, before the tests run; the framework takes
        // ownership of the environment and calls its SetUp before the first test. The pointer is
        // kept only to give the call a place to run.
        [[maybe_unused]] const auto* const studioLook = ::testing::AddGlobalTestEnvironment (new StudioLookEnvironment());
    } // namespace

    namespace
    {
        // Writer and readers all go through this one name, so they always agree on the file.
        juce::File settingsFile (const juce::File& folder)
        {
            return folder.getChildFile ("scan-paths.settings");
        }
    } // namespace

    void writeScanSettings (const juce::File& folder, const std::vector<juce::PluginDescription>& knownPlugins, const juce::String& vst3ScanPath)
    {
        // Created first so the properties file has a folder to save into in a fresh test
        // directory.
        folder.createDirectory();

        juce::PropertiesFile::Options options;
        // XML storage, because savedKnownPluginList parses the file as an XML document with a
        // PROPERTIES root.
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (settingsFile (folder), options);

        // The descriptions go through a KnownPluginList so the saved value has that list's own XML
        // form.
        juce::KnownPluginList list;
        for (const auto& description : knownPlugins)
            list.addType (description);

        properties.setValue ("knownPluginList", list.createXml().get());

        // An empty path writes no key at all, rather than an empty one.
        if (vst3ScanPath.isNotEmpty())
            properties.setValue ("lastPluginScanPath_VST3", vst3ScanPath);

        // ASSERT_TRUE in a void helper ends only this function on failure; the calling test
        // carries on unless it checks for a fatal failure.
        ASSERT_TRUE (properties.save());
    }

    std::unique_ptr<juce::XmlElement> savedKnownPluginList (const juce::File& folder)
    {
        // Read from disk each time, so it sees what was last saved; a missing or unparsable file
        // gives null.
        const auto root = juce::XmlDocument::parse (settingsFile (folder));

        if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
            return nullptr;

        // Each child of the root is one saved key, named by its name attribute; the first
        // knownPluginList entry holding a KNOWNPLUGINS element is returned, and one without it is
        // passed over.
        for (auto* value : root->getChildIterator())
            if (value->getStringAttribute ("name") == "knownPluginList")
                if (auto* list = value->getChildByName ("KNOWNPLUGINS"))
                    return std::make_unique<juce::XmlElement> (*list);

        return nullptr;
    }

    juce::StringArray savedPluginNames (const juce::File& folder)
    {
        juce::StringArray names;

        // No file and an empty list both give an empty array here.
        if (const auto list = savedKnownPluginList (folder))
            for (auto* plugin : list->getChildWithTagNameIterator ("PLUGIN"))
                names.add (plugin->getStringAttribute ("name"));

        return names;
    }

    juce::StringArray savedFailedPlugins (const juce::File& folder)
    {
        juce::StringArray failed;

        // Failed plug-ins are the BLACKLISTED children of the same list, each given by its id
        // attribute.
        if (const auto list = savedKnownPluginList (folder))
            for (auto* entry : list->getChildWithTagNameIterator ("BLACKLISTED"))
                failed.add (entry->getStringAttribute ("id"));

        return failed;
    }

    juce::PluginDescription otherMakersInstrument()
    {
        juce::PluginDescription description;
        description.name = "Aardvark Drums";
        description.descriptiveName = "Aardvark Drums: acoustic kits";
        description.pluginFormatName = "VST3";
        description.manufacturerName = "Zed Audio";
        description.version = "2.4.1";
        description.fileOrIdentifier = "/nowhere/AardvarkDrums.vst3";
        description.uniqueId = 0x41617264;
        description.deprecatedUid = 0x41617264;
        description.isInstrument = true;
        description.numInputChannels = 0;
        description.numOutputChannels = 2;
        return description;
    }

    // Reads what the model paints rather than the model's data, so the strings are the ones a user
    // would see.
    juce::StringArray rowTexts (juce::PluginListComponent& list, int row)
    {
        auto& table = list.getTableListBox();
        auto& header = table.getHeader();
        juce::StringArray texts;

        /** One cell as the table paints it. */
        struct Cell : public juce::Component
        {
            // The selected flag is false, so every row is drawn in its unselected style.
            void paint (juce::Graphics& g) override { model->paintCell (g, row, columnId, getWidth(), getHeight(), false); }

            juce::TableListBoxModel* model = nullptr;
            int row = 0;
            int columnId = 0;
        };

        // Both the count and the index ask for visible columns only, so hidden columns are skipped
        // and the order is the shown one.
        for (int index = 0; index < header.getNumColumns (true); ++index)
        {
            Cell cell;
            cell.model = table.getModel();
            cell.row = row;
            cell.columnId = header.getColumnIdOfIndex (index, true);
            // At least 40 pixels wide, so a very narrow column still has room to draw; a 25-pixel
            // column gets a 40-pixel cell.
            cell.setSize (std::max (40, header.getColumnWidth (cell.columnId)), table.getRowHeight());
            // Text drawn on several lines comes back as one string, its lines joined by spaces.
            texts.add (kalvor::testsupport::drawnTextLines (cell).joinIntoString (" "));
        }

        return texts;
    }

    kalvor::pluginhost::PluginSelectionComponent::SelectionCallback Selections::callback()
    {
        // Captures this, so the Selections object must outlive every component given the callback.
        return [this] (std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog, juce::PluginDescription description)
        { received.push_back ({ std::move (catalog), std::move (description) }); };
    }

    void settle()
    {
        // Shared, so the flag stays alive if the wait gives up before the posted message runs.
        auto done = std::make_shared<bool> (false);
        // Posted messages run in order, so when the sentinel has run, everything posted before it
        // has run too.
        juce::MessageManager::callAsync ([done]
                                         { *done = true; });
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([done]
                                                             { return *done; }));
    }

    juce::Component* waitForModalComponent()
    {
        // The wait's result is not checked: if nothing becomes modal in time, the null returned
        // below tells the caller.
        kalvor::testsupport::pumpMessagesUntil ([]
                                                { return juce::Component::getCurrentlyModalComponent() != nullptr; });
        return juce::Component::getCurrentlyModalComponent();
    }
} // namespace pickertest
