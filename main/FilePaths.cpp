/*
 * Converts between juce::File and std::filesystem::path through wide-character strings. It also
 * picks where a file chooser opens: the remembered path, or else the current working directory.
 */
#include "main/FilePaths.h"

namespace kalvor::studio
{
    juce::File toJuceFile (const std::filesystem::path& path)
    {
        return juce::File (juce::String (path.wstring().c_str()));
    }

    std::filesystem::path toPath (const juce::File& file)
    {
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
    }

    juce::File chooserStart (const std::filesystem::path& remembered)
    {
        return remembered.empty() ? juce::File::getCurrentWorkingDirectory() : toJuceFile (remembered);
    }
} // namespace kalvor::studio
