#pragma once

// A kit view over real kit folders in a temporary folder, noting what it asks of its
// owner, and the look-ups its tests read the kit file and the view with.

#include "kiteditor/KitComponent.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include "app/Utf8Paths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdexcept>
#include <string>

namespace kitviewtest
{
    /** A kit of `count` instruments "Pad <n>" with one articulation each, without colours;
        single quotes stand for double quotes. */
    inline std::string padsKit (int count)
    {
        std::string text = "{'name': 'Pads', 'instruments': [";

        for (int i = 1; i <= count; ++i)
            text += std::string (i > 1 ? ", " : "") + "{'name': 'Pad " + std::to_string (i) + "', 'studioId': '00000000-0000-4000-8000-" + juce::String::toHexString (i).paddedLeft ('0', 12).toStdString()
                    + "', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/pad" + std::to_string (i) + ".k-studio', 'mapping': 'note" + std::to_string (i) + "'}]}";

        return text + "]}";
    }

    struct KitView
    {
        explicit KitView (int width = 1280, int height = 800)
        {
            view.setSize (width, height);

            view.onAddInstrumentClicked = [this] (juce::Button& button)
            { note ("add instrument " + button.getComponentID()); };
            view.onAddArticulationClicked = [this] (juce::Button&, size_t instrument)
            { note ("add articulation " + juce::String (instrument)); };
            view.onKitPictureClicked = [this] (juce::Button& button)
            { note ("kit picture " + button.getName()); };
            view.onOpenSound = [this] (const std::filesystem::path& sound)
            { note ("open " + relative (sound)); };
            view.onPreviewRequested = [this]
            { note ("preview " + relative (view.getSelectedSoundPath())); };
            view.onSoundReleased = [this] (const std::filesystem::path& sound)
            { note ("released " + relative (sound)); };
            view.onAllSoundsReleased = [this]
            { note ("all released"); };
            view.onKitRenamed = [this] (const juce::String& name)
            { note ("renamed '" + name + "'"); };
            view.onError = [this] (const std::string& title, const std::string& message)
            { note (juce::String (title) + ": " + juce::String (message)); };
        }

        /** Writes the kit folder <name> and opens its kit file. */
        kalvor::testsupport::ExampleKitFolder open (const std::string& kitText, const std::string& name = "Drums")
        {
            auto kit = kalvor::testsupport::writeKitFolder (folder.path(), name, kitText);
            view.openKit (kit.kitFile);
            log.clear();
            return kit;
        }

        void note (const juce::String& request) { log.add (request); }

        /** What the view asked of its owner since the last call. */
        juce::StringArray take()
        {
            auto taken = log;
            log.clear();
            return taken;
        }

        /** A path inside the test folder as text relative to it. */
        juce::String relative (const std::filesystem::path& path) const
        {
            return path.empty() ? juce::String ("<none>") : juce::String (kalvor::studio::genericUtf8Of (path.lexically_relative (folder.path())));
        }

        /** The kit file as it is on disk. */
        rapidjson::Document kitOnDisk() const
        {
            const auto text = kalvor::testsupport::readFile (view.getKitFile());
            rapidjson::Document kit;
            kit.Parse (text.c_str(), text.size());
            if (kit.HasParseError())
                throw std::runtime_error ("the kit file does not parse");
            return kit;
        }

        std::string kitBytes() const { return kalvor::testsupport::readFile (view.getKitFile()); }

        const rapidjson::Value& instrument (size_t index) const { return view.getDocument()["instruments"][static_cast<rapidjson::SizeType> (index)]; }

        SoundComponent& pad (size_t index) const { return *view.getPads().at (index); }

        kalvor::testsupport::TestFolder folder { "kit-view" };
        KitComponent view;
        juce::StringArray log;
    };

    /** The member's text, "<absent>" when the object has no such text member. */
    inline std::string textOf (const rapidjson::Value& object, const char* key)
    {
        if (! object.IsObject() || ! object.HasMember (key) || ! object[key].IsString())
            return "<absent>";

        return object[key].GetString();
    }
} // namespace kitviewtest
