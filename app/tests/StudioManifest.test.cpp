// The application manifest that Windows reads from the studio's executable before it starts
// it, read back from the built executable as Windows finds it (resource type 24, id 1).

#include "app/Utf8Text.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <windows.h>

namespace
{
    /** The manifest text of a program file, or nothing when it has none. */
    std::unique_ptr<juce::XmlElement> manifestOf (const std::filesystem::path& program)
    {
        // Maps the file only to read its resources, so none of its code runs, and an executable
        // loads this way as well as a library does.
        const auto module = ::LoadLibraryExW (program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);

        // A file that cannot be mapped gives null, which the test reports as "no manifest" just as
        // it does for a file without one.
        if (module == nullptr)
            return {};

        std::unique_ptr<juce::XmlElement> manifest;

        // The resource bytes carry no terminator, so their size bounds the text, and they are
        // parsed before FreeLibrary because the locked pointer is valid only while the module
        // stays mapped.
        if (const auto resource = ::FindResourceW (module, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24)))
            if (const auto loaded = ::LoadResource (module, resource))
                manifest = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (::LockResource (loaded)), static_cast<int> (::SizeofResource (module, resource))));

        ::FreeLibrary (module);
        // The parsed tree owns its own copy of the text, so it outlives the unmapped module.
        return manifest;
    }

    /** The text of the first element of that name, at any depth. */
    juce::String textOf (const juce::XmlElement& root, const juce::String& name)
    {
        // Text is trimmed, and an empty result counts as not found, so the search goes on to later
        // elements of the same name.
        if (root.getTagName() == name)
            return root.getAllSubText().trim();

        for (auto* child : root.getChildIterator())
            if (const auto text = textOf (*child, name); text.isNotEmpty())
                return text;

        return {};
    }

    // The first element of that name in document order, searching depth first, or null when there
    // is none.
    const juce::XmlElement* elementOf (const juce::XmlElement& root, const juce::String& name)
    {
        if (root.getTagName() == name)
            return &root;

        for (auto* child : root.getChildIterator())
            if (const auto* found = elementOf (*child, name))
                return found;

        return nullptr;
    }
} // namespace

TEST (StudioManifest, AsksForLongPathsPerMonitorScalingCurrentControlsAndTheUsersOwnRights)
{
    // Both the studio and this test program itself must carry the same manifest.
    for (const auto& program : { kalvor::studio::pathOf (juce::File (KALVOR_STUDIO_EXECUTABLE)),
                                 kalvor::studio::pathOf (juce::File::getSpecialLocation (juce::File::currentExecutableFile)) })
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (program));
        const auto manifest = manifestOf (program);
        ASSERT_NE (manifest, nullptr) << "no manifest";

        // A missing element gives an empty string, so the failure shows "" rather than stopping
        // the test.
        EXPECT_EQ (textOf (*manifest, "longPathAware"), "true");
        EXPECT_EQ (textOf (*manifest, "dpiAwareness"), "PerMonitorV2, PerMonitor");
        EXPECT_EQ (textOf (*manifest, "dpiAware"), "true/pm");

        const auto* level = elementOf (*manifest, "requestedExecutionLevel");
        ASSERT_NE (level, nullptr);
        EXPECT_EQ (level->getStringAttribute ("level"), "asInvoker");

        // Only the first assemblyIdentity in document order is checked, so the check holds only
        // when no other one comes before the common controls dependency.
        const auto* controls = elementOf (*manifest, "assemblyIdentity");
        ASSERT_NE (controls, nullptr);
        EXPECT_EQ (controls->getStringAttribute ("name"), "Microsoft.Windows.Common-Controls");
        EXPECT_EQ (controls->getStringAttribute ("version"), "6.0.0.0");

        // Only the first supportedOS element is looked at; any later entries in the list go
        // unchecked.
        const auto* windows10 = elementOf (*manifest, "supportedOS");
        ASSERT_NE (windows10, nullptr);
        EXPECT_EQ (windows10->getStringAttribute ("Id"), "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}");
    }
}
