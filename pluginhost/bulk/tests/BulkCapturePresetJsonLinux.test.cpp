// Preset files that are a FIFO or a device: Linux only by nature.

#include "pluginhost/bulk/BulkCapturePresetJson.h"

#include "app/Utf8Text.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// A preset chosen or remembered as a FIFO or a device is not opened: that would wait for a
// writer, or never end.
TEST (BulkCapturePresetJsonFiles, AFifoOrADeviceIsNotOpened)
{
    const kalvor::testsupport::TestFolder folder ("bulk-preset-fifo");
    ASSERT_EQ (::mkfifo ((folder / "fifo.json").c_str(), 0600), 0);

    for (const auto& notAFile : { kalvor::studio::fileOf (folder / "fifo.json"), juce::File ("/dev/zero") })
        EXPECT_EQ (kalvor::testsupport::messageOf ([&]
                                                   { kalvor::pluginhost::readBulkCapturePresetJson (notAFile); }),
                   "Invalid bulk capture preset: file does not exist: " + notAFile.getFullPathName().toStdString());
}
