#include "app/Utf8Text.h"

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
