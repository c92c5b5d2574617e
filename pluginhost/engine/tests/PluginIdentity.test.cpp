// Which plug-in a mapping belongs to, channel-mode texts and the plug-in host's folders.

#include "pluginhost/engine/PluginIdentity.h"
#include "pluginhost/engine/OutputChannelMode.h"
#include "pluginhost/engine/PluginHostFolders.h"

#include "app/TextCase.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using namespace kalvor::testsupport;
} // namespace

TEST (PluginIdentity, MatchesByFormatIdentifierNamesAndUniqueId)
{
    const auto description = describeTestPlugin();
    // The identity copies its name and version from the description, so an unchanged identity must
    // match that same description.
    const auto exact = makePluginIdentity (description);
    EXPECT_EQ (exact.name, "Kalvor Test Instrument");
    EXPECT_EQ (exact.version, description.version);

    // Each case copies the exact identity, applies only its own change and asks whether it still
    // matches the unchanged description, so no case's change leaks into the next.
    const auto changed = [&] (auto&& change)
    {
        auto identity = exact;
        change (identity);
        return identity.matches (description);
    };

    struct Case
    {
        const char* what;
        std::function<void (PluginIdentity&)> change;
        bool matches;
    };

    // Read together, the expectations say that format and identifier compare without case, and an
    // equal identifier ignores the names. A differing identifier matches only when the names (also
    // without case) and a nonzero unique id agree. An empty identifier accepts a zero id but not a
    // different one, and it still needs the same name.
    const std::vector<Case> cases {
        { "itself", [] (PluginIdentity&) {}, true },
        { "another format", [] (PluginIdentity& i)
          { i.format = "AudioUnit"; },
          false },
        { "format in another case", [] (PluginIdentity& i)
          { i.format = "vst3"; },
          true },
        { "identifier in another case, other names", [] (PluginIdentity& i)
          { i.identifier = textcase::upperCase (i.identifier); i.name = "Renamed"; },
          true },
        { "stale identifier, same names and id", [] (PluginIdentity& i)
          { i.identifier = "VST3-Moved-1-2"; i.name = textcase::lowerCase (i.name); i.manufacturer = textcase::upperCase (i.manufacturer); },
          true },
        { "stale identifier, other manufacturer", [] (PluginIdentity& i)
          { i.identifier = "VST3-Moved-1-2"; i.manufacturer = "Someone"; },
          false },
        { "stale identifier, no unique id", [] (PluginIdentity& i)
          { i.identifier = "VST3-Moved-1-2"; i.uniqueId = 0; },
          false },
        { "stale identifier, other unique id", [] (PluginIdentity& i)
          { i.identifier = "VST3-Moved-1-2"; i.uniqueId += 1; },
          false },
        { "no identifier, no unique id", [] (PluginIdentity& i)
          { i.identifier = {}; i.uniqueId = 0; },
          true },
        { "no identifier, other unique id", [] (PluginIdentity& i)
          { i.identifier = {}; i.uniqueId += 1; },
          false },
        { "no identifier or format, same names", [] (PluginIdentity& i)
          { i.identifier = {}; i.format = {}; },
          true },
        { "no identifier, other name", [] (PluginIdentity& i)
          { i.identifier = {}; i.name = "Kalvor Plain Test Instrument"; },
          false },
    };

    // Each failure is labelled with its case's description so the broken rule is named.
    for (const auto& c : cases)
        EXPECT_EQ (changed (c.change), c.matches) << c.what;

    // A description of the plain test instrument's bundle must not match the test instrument's
    // identity.
    EXPECT_FALSE (exact.matches (describeTestPlugin (plainTestInstrumentBundle())));
}

TEST (OutputChannelModeText, ReadsAndWritesTheModeNames)
{
    EXPECT_EQ (outputChannelModeName (OutputChannelMode::automatic), "auto");
    EXPECT_EQ (outputChannelModeName (OutputChannelMode::mono), "mono");
    EXPECT_EQ (outputChannelModeName (OutputChannelMode::stereo), "stereo");
    // A value outside the enumeration is written as "auto" rather than failing.
    EXPECT_EQ (outputChannelModeName (static_cast<OutputChannelMode> (7)), "auto");

    // Parsing ignores case and accepts "Automatic" for the automatic mode. Empty text, a leading
    // space or an unknown name give no mode at all.
    const std::vector<std::pair<juce::String, std::optional<OutputChannelMode>>> cases {
        { "auto", OutputChannelMode::automatic },
        { "Automatic", OutputChannelMode::automatic },
        { "MONO", OutputChannelMode::mono },
        { "stereo", OutputChannelMode::stereo },
        { "", std::nullopt },
        { " mono", std::nullopt },
        { "surround", std::nullopt },
    };

    for (const auto& [text, mode] : cases)
        EXPECT_EQ (parseOutputChannelMode (text), mode) << text;
}

// Where each system's application-data folder lies is shown beside this file
// (PluginHostFoldersLinux, PluginHostFoldersWindows).
TEST (PluginHostFolders, UserPresetsLieInTheHostFolderAndFactoryPresetsBesideTheProgram)
{
    const auto folder = pluginHostDataDirectory();
    EXPECT_EQ (userBulkCapturePresetDirectory(), folder.getChildFile ("bulk-capture-presets"));
    // Asking for these paths must not create the host folder. It is still absent after both calls.
    EXPECT_FALSE (folder.exists());

    const auto factory = factoryBulkCapturePresetDirectories();
    // There is exactly one factory preset folder, named BulkCapturePresets, in the running
    // executable's own folder.
    ASSERT_EQ (factory.size(), 1u);
    EXPECT_EQ (factory.front().getFileName(), "BulkCapturePresets");
    EXPECT_EQ (factory.front().getParentDirectory(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}
