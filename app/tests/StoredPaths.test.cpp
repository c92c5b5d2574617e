#include "app/StoredPaths.h"
#include "app/Utf8Text.h"

#include <gtest/gtest.h>

using kalvor::studio::pathFromUtf8;

// Kits, sound projects and presets move between machines: what one system stores, every
// system reads back as the same path.
TEST (StoredPaths, AreWrittenWithSlashesAndReadWithEitherSeparator)
{
    const auto relative = pathFromUtf8 ("Toms") / pathFromUtf8 ("Tom \xc3\xa9\xe9\xbc\x93") / pathFromUtf8 ("hit 1.wav");
    const std::string stored = "Toms/Tom \xc3\xa9\xe9\xbc\x93/hit 1.wav";

    EXPECT_EQ (kitdocument::storedPathText (relative), stored);
    EXPECT_EQ (kitdocument::pathFromStoredText (stored), relative);
    EXPECT_EQ (kitdocument::pathFromStoredText ("Toms\\Tom \xc3\xa9\xe9\xbc\x93\\hit 1.wav"), relative);

    const auto folder = pathFromUtf8 ("kits") / pathFromUtf8 ("Kit \xc3\xa9");
    EXPECT_EQ (kitdocument::resolveStoredPath (stored, folder), folder / relative);
    EXPECT_EQ (kitdocument::storedPathText (kitdocument::pathFromStoredText ("../shared/snare.wav")), "../shared/snare.wav");
}
