/*
 * Helpers for sharing a kit: shareFolderName() and freeShareFolder() pick a folder name that does
 * not exist yet, runKitShare() copies the kit there through ProjectShare::create() while checking
 * a cancel token and thinning progress reports, and shareResultMessage() words the counts of a
 * finished copy.
 */
#include "main/KitShareJob.h"

#include "app/Utf8Text.h"
#include "app/platform/FileEntries.h"

#include <fmt/format.h>
#include <stdexcept>

namespace kalvor::studio
{
    std::string shareFolderName (const std::filesystem::path& kitFile)
    {
        const auto stem = juceTextOf (kitFile.stem());
        const auto name = juce::File::createLegalFileName (stem + " shared");
        // For example "Drums.kit" gives "Drums shared"; the fallback covers a legal name that
        // comes out empty.
        return name.isEmpty() ? std::string ("shared kit") : name.toStdString();
    }

    std::filesystem::path freeShareFolder (const std::filesystem::path& parent, const std::string& name)
    {
        const auto isTaken = [] (const std::filesystem::path& candidate)
        {
            // A link, dangling or not, takes the name too.
            return platform::entryKind (candidate) != platform::EntryKind::missing;
        };

        auto candidate = parent / pathFromUtf8 (name);

        // Numbering starts at 2: if "Drums shared" and "Drums shared 2" both exist, the result is
        // "Drums shared 3".
        for (int counter = 2; isTaken (candidate); ++counter)
            candidate = parent / pathFromUtf8 (fmt::format ("{} {}", name, counter));

        return candidate;
    }

    KitShareOutcome runKitShare (const std::filesystem::path& kitFile,
                                 const std::filesystem::path& shareFolder,
                                 const CancellationToken& token,
                                 const std::function<void (double)>& showProgress)
    {
        KitShareOutcome outcome;
        int lastPercent = -1;

        try
        {
            outcome.result = ProjectShare::create (kitFile, shareFolder, [&] (double fraction)
                                                   {
                                                       if (token.isCancelled())
                                                           throw std::runtime_error ("Sharing cancelled");

                                                       // Truncation makes whole percents: 0.99 and 0.994
                                                       // both give 99, so only the first of them reaches
                                                       // `showProgress`.
                                                       const auto percent = static_cast<int> (fraction * 100.0);

                                                       if (percent != lastPercent)
                                                       {
                                                           lastPercent = percent;
                                                           showProgress (fraction);
                                                       } });
        }
        catch (const std::exception& e)
        {
            // The cancellation thrown from the callback lands here too; `result` keeps its default
            // value on any failure.
            outcome.error = e.what();
        }

        return outcome;
    }

    juce::String shareResultMessage (const ProjectShare::Result& result)
    {
        // Formatted as UTF-8 and converted with fromUTF8, so non-ASCII characters in the kit path
        // keep their meaning.
        return juce::String::fromUTF8 (fmt::format ("Copied {} sound files and {} audio files.\n\nOpen this project to verify it:\n{}",
                                                    result.soundProjectCount,
                                                    result.audioFileCount,
                                                    utf8Of (result.kitFile))
                                           .c_str());
    }
} // namespace kalvor::studio
