/*
 * Formats the export report texts with fmt: problem lines as "subject: message", where a sound is
 * named by its file name with extension, the closing summary with its optional details and problem
 * list, and the progress line of each sound. No state is kept between calls.
 */
#include "main/ExportSummary.h"
#include "app/Utf8Paths.h"

#include <fmt/format.h>

namespace kalvor::studio
{
    std::string exportProblem (const std::string& subject, const std::string& message)
    {
        return fmt::format ("{}: {}", subject, message);
    }

    std::string soundExportProblem (const std::filesystem::path& soundFile, const std::string& message)
    {
        return exportProblem (utf8Of (soundFile.filename()), message);
    }

    std::string exportSummary (int exported,
                               std::size_t total,
                               long long samples,
                               const std::string& outcome,
                               const std::string& details,
                               const std::vector<std::string>& problems)
    {
        std::string detailText;

        if (! details.empty())
            detailText += "\n\n" + details;

        if (! problems.empty())
        {
            detailText += "\n";
            for (const auto& problem : problems)
                detailText += "\n" + problem;
        }

        // The outcome follows the period with no separator, so it must bring its own leading
        // space. For example, 3, 4, 1200, " Done.", no details and one problem "a.snd: failed"
        // give "3 of 4 sounds exported. 1200 samples were produced. Done.\n\na.snd: failed".
        return fmt::format ("{} of {} sounds exported. {} samples were produced.{}{}", exported, total, samples, outcome, detailText);
    }

    std::string exportingSoundText (std::size_t index, std::size_t total, const std::filesystem::path& soundFile)
    {
        // The index is zero-based and shown one-based, and the stem drops the extension, so index
        // 0 of 5 for kick.snd reads "exporting sound 1/5: kick ... ".
        return fmt::format ("exporting sound {}/{}: {} ... ", index + 1, total, utf8Of (soundFile.stem()));
    }
} // namespace kalvor::studio
