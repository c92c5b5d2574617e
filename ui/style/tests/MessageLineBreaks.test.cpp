/*
 * Checks messagelines::breakLongRuns, which adds line breaks inside runs of text too wide for a
 * given width. Each case must change the text only when some run overflows, and must keep every
 * other character. Afterwards, every whitespace-separated run on every line must fit within 200
 * pixels at a 16-point plain font.
 */
#include "ui/style/MessageLineBreaks.h"

#include <gtest/gtest.h>

namespace
{
    // A font made per test: one held in a static would outlive the framework's typeface cache.
    juce::Font messageFont() { return juce::Font (16.0f, juce::Font::plain); }
    constexpr float widest = 200.0f;

    struct LineBreakCase
    {
        const char* what;
        juce::String text;
        bool changed;
    };
} // namespace

TEST (MessageLineBreaks, LongRunsBreakWithinTheWidthAndTheTextStaysWhole)
{
    const auto deepFolders = juce::String ("/home/someone/") + juce::String::repeatedString ("Recordings/", 8) + "kit.k-studio-kit";
    const auto windowsPath = juce::String ("C:\\Users\\someone\\") + juce::String::repeatedString ("Recordings\\", 8) + "kit.k-studio-kit";

    // The short sentence expects no change, so words that already fit are never rewrapped. The
    // last case already has a newline between its two paths, yet each path alone still overflows
    // and must be broken.
    const LineBreakCase cases[] = {
        { "a sentence of short words", "The kit file is no longer available.", false },
        { "a long path after a sentence", "can't open: " + deepFolders, true },
        { "a Windows path", "The kit path is too long for Windows: " + windowsPath, true },
        { "a run without a separator", "sha256 " + juce::String::repeatedString ("0123456789abcdef", 6), true },
        { "two paths on lines of their own", deepFolders + "\n" + windowsPath, true },
    };

    const auto font = messageFont();

    for (const auto& c : cases)
    {
        const auto broken = messagelines::breakLongRuns (c.text, font, widest);

        EXPECT_EQ (broken != c.text, c.changed) << c.what;
        // Removing every newline from both sides shows that breaking only adds line breaks and
        // never drops or reorders characters.
        EXPECT_EQ (broken.removeCharacters ("\n"), c.text.removeCharacters ("\n")) << c.what;

        for (const auto& line : juce::StringArray::fromLines (broken))
            for (const auto& run : juce::StringArray::fromTokens (line, false))
                EXPECT_LE (font.getStringWidthFloat (run), widest) << c.what << ": " << run;
    }
}

TEST (MessageLineBreaks, APathBreaksAfterItsSeparators)
{
    const auto path = juce::String ("/home/someone/") + juce::String::repeatedString ("Recordings/", 8) + "kit.k-studio-kit";
    const auto lines = juce::StringArray::fromLines (messagelines::breakLongRuns (path, messageFont(), widest));

    ASSERT_GT (lines.size(), 1);
    // Each line but the last must end in '/', so the path is split just after a separator rather
    // than inside a folder name.
    for (int i = 0; i < lines.size() - 1; ++i)
        EXPECT_TRUE (lines[i].endsWithChar ('/')) << lines[i];
}
