/*
 * Checks how a drum importer turns round-robin groups into a drum sound. The helper builds bare
 * groups that carry only a dB range, and the test feeds them to `makeDrumSound` out of level
 * order.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace soundtest;

namespace
{
    std::unique_ptr<RoundRobinGroup> groupFrom (float minDb, float maxDb)
    {
        auto group = std::make_unique<RoundRobinGroup>();
        group->minDb = minDb;
        group->maxDb = maxDb;
        return group;
    }
} // namespace

TEST (DrumSound, GroupsBecomeContiguousLayersOrderedByLevel)
{
    auto importer = std::make_shared<DrumImporter> (false);
    DrumImporter::GroupList groups;
    groups.push_back (groupFrom (-6.0f, -5.0f));
    groups.push_back (groupFrom (-1.0f, 0.0f));
    groups.push_back (groupFrom (-12.0f, -10.0f));

    const auto sound = importer->makeDrumSound (std::move (groups));
    ASSERT_EQ (sound->layers.size(), 3u);

    // The groups sorted by level are (-12, -10), (-6, -5) and (-1, 0). The lowest layer starts at
    // -100 dB. Every higher layer starts at the previous group's maxDb, and each layer's maxDb is
    // the next layer's minDb plus 0.01 (-10 + 0.01 = -9.99), so neighbours overlap slightly. The
    // top layer ends 0.01 above its own group's maxDb.
    const std::pair<float, float> expected[] = { { -100.0f, -9.99f }, { -10.0f, -4.99f }, { -5.0f, 0.01f } };

    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (sound->layers[i]->minDb, expected[i].first, 1e-4f) << i;
        EXPECT_NEAR (sound->layers[i]->maxDb, expected[i].second, 1e-4f) << i;
    }

    // Nothing besides the layers is filled in, so a fresh sound matches any channel and no note
    // until notes are set.
    EXPECT_EQ (sound->layerCount, 0u);
    EXPECT_TRUE (sound->layerFlags.empty());
    EXPECT_TRUE (sound->appliesToChannel (7));
    EXPECT_FALSE (sound->appliesToNote (36));
    sound->notes = { 36, 38 };
    EXPECT_TRUE (sound->appliesToNote (38));
    EXPECT_EQ (sound->getAttachment(), nullptr);
}
