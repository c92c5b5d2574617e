#pragma once

// The report texts shared by the export jobs: one line per problem under a summary.

#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** "<subject>: <message>", one problem of an export. */
    std::string exportProblem (const std::string& subject, const std::string& message);

    /** The problem line of a sound project, named by its file name. */
    std::string soundExportProblem (const std::filesystem::path& soundFile, const std::string& message);

    /** "<exported> of <total> sounds exported. <samples> samples were produced." followed by
        `outcome`, then `details` after a blank line when not empty, then each problem on a
        line of its own after a blank line. */
    std::string exportSummary (int exported,
                               std::size_t total,
                               long long samples,
                               const std::string& outcome,
                               const std::string& details,
                               const std::vector<std::string>& problems);

    /** The progress text of one sound: "exporting sound <i+1>/<n>: <stem> ... ". */
    std::string exportingSoundText (std::size_t index, std::size_t total, const std::filesystem::path& soundFile);
} // namespace kalvor::studio
