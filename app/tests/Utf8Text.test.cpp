#include "app/Utf8Text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

TEST (Utf8Text, InvalidSequencesFromOutsideBecomeValidText)
{
    // Lead bytes without their continuation: the framework's own conversion of such a
    // terminated text writes past its buffer.
    const std::string damaged = "N\xff\xff\xc0\xc0\xc0\xc0\xff ok";
    const auto text = kalvor::studio::juceText (damaged);

    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    EXPECT_TRUE (text.startsWith ("N"));
    EXPECT_TRUE (text.endsWith (" ok"));

    EXPECT_EQ (kalvor::studio::validUtf8 ("a\xc0\x80z\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82"), "a\xef\xbf\xbd\xef\xbf\xbdz\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ (kalvor::studio::validUtf8 ("Snare \xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81"), "Snare \xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81");
    EXPECT_EQ (kalvor::studio::juceText ("Snare \xc3\xa9"), juce::String (juce::CharPointer_UTF8 ("Snare \xc3\xa9")));
    EXPECT_EQ (kalvor::studio::juceText (static_cast<const char*> (nullptr)), juce::String());
}

// A name beyond any one code page crosses between text, the file system and the
// framework unchanged: the file written through the path is the one the framework finds
// under the text, and the other way round.
TEST (Utf8Text, NonAsciiPathsRoundTripThroughTheFileSystem)
{
    const auto base = std::filesystem::temp_directory_path();
    const std::string name = "Kick \xc3\xa9\xce\xb4\xe9\xbc\x93 \xf0\x9f\xa5\x81.wav";

    const auto path = base / kalvor::studio::pathFromUtf8 (name);
    EXPECT_EQ (kalvor::studio::utf8Of (path.filename()), name);
    EXPECT_EQ (kalvor::studio::pathFromUtf8 (kalvor::studio::utf8Of (path)), path);

    std::ofstream (path, std::ios::binary) << "drum";
    const auto file = kalvor::studio::fileOf (path);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), juce::String (juce::CharPointer_UTF8 (name.c_str())));
    EXPECT_EQ (kalvor::studio::pathOf (file), path);

    const auto written = base / kalvor::studio::pathFromUtf8 ("written by the framework \xc3\xa9");
    ASSERT_TRUE (juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::CharPointer_UTF8 ("written by the framework \xc3\xa9"))).replaceWithText ("x"));
    EXPECT_TRUE (std::filesystem::is_regular_file (written));

    std::filesystem::remove (path);
    std::filesystem::remove (written);
}
