// A destination kit that names a FIFO as a sound: Linux only by nature.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// A FIFO would block a reader until a writer comes; it gives only its file name.
TEST (DestinationKitCheckFifo, ASoundThatIsAFifoGivesOnlyItsFileName)
{
    const kalvor::testsupport::TestFolder folder ("kit-fifo");
    const auto kitFile = folder / "Kit" / "Kit.k-studio-kit";
    kalvor::testsupport::writeFile (kitFile, R"({"instruments":[{"name":"Drums","articulations":[{"mapping":"tom","soundPath":"Pipe.k-studio"}]}]})");
    ASSERT_EQ (::mkfifo ((folder / "Kit" / "Pipe.k-studio").c_str(), 0600), 0);

    kalvor::pluginhost::BulkCaptureConfiguration configuration;
    configuration.instruments = { kalvor::pluginhost::bulkfixtures::row ("Snare", 38) };

    EXPECT_EQ (kalvor::pluginhost::BulkPluginCaptureComponent::checkDestinationKit (kalvor::studio::fileOf (kitFile), configuration),
               juce::StringArray { "Pipe" });
}
