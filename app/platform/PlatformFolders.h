#pragma once

#include <filesystem>

/** The operating system's well-known folders.

    This is the one place that asks the platform where a user's files go; everything
    else in the studio takes its folders from here. On Linux the folders follow the
    XDG base-directory and user-dirs conventions.
*/
namespace kalvor::studio::platform
{
    /** The per-user folder for application settings and data
        ($XDG_CONFIG_HOME, or ~/.config when that is unset or not absolute). */
    std::filesystem::path applicationDataFolder();

    /** The user's documents folder (XDG_DOCUMENTS_DIR, or ~/Documents). */
    std::filesystem::path documentsFolder();

    /** The user's pictures folder (XDG_PICTURES_DIR, or ~/Pictures). */
    std::filesystem::path picturesFolder();

    /** The user's home folder ($HOME, or the password database's entry). */
    std::filesystem::path homeFolder();
} // namespace kalvor::studio::platform
