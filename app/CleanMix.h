#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/** The clean mix file "clean.mix.json": the module's mixer set-up that the studio keeps
    beside its settings and copies into every kit export as "default.mix.json".

    A clean mix is a JSON object with an "inputs" array, an "outputs" array and a
    "recorder" object; everything else passes through untouched. Mix text travels as the
    exact bytes read or built (byte-order mark, comments, key order and layout survive).
    Every failure is a std::runtime_error carrying its sentence; paths in messages are
    shown with forward slashes.
*/
namespace cleanmix
{
    /** The valid clean mix text of the file, repairing the file from the built-in template
        first when it is missing or invalid (an invalid file is copied to a backup first).
        Message thread. */
    std::string loadOrRepair (const std::filesystem::path& path);

    /** The start-up step: backs up an invalid file, then writes the template, so that the
        file always holds the template afterwards. Message thread. */
    void ensureFile (const std::filesystem::path& path);

    /** Validates the text and writes it atomically to the path; invalid text is never
        written. Safe on any thread, each with its own target. */
    void writeValidated (const std::filesystem::path& path, std::string_view text);

    /** Throws unless the text is a clean mix document (comments and a leading byte-order
        mark allowed). The context names the text's origin in the message. */
    void validate (std::string_view text, const std::string& context);

    /** The built-in template, built and validated on first use. */
    const std::string& embeddedTemplate();

    // The steps the functions above are built from.

    /** The path made absolute against the working folder and brought into normal form. */
    std::filesystem::path resolvePath (const std::filesystem::path& path);

    /** True for any existing entry, also a folder; false for nothing there. */
    bool fileExists (const std::filesystem::path& path);

    /** All bytes of the file. */
    std::string readFile (const std::filesystem::path& path);

    /** Copies the file to "clean.mix.invalid-<milliseconds>-<uuid>.json" beside it. */
    void backUpInvalidFile (const std::filesystem::path& path);

    /** Writes exactly the given bytes to a temporary file beside the target, stores it on
        disk, then renames it over the target. On failure the target keeps its previous
        content and the temporary file is removed; temporaries that killed writes of the
        same target left behind are removed first. */
    void writeAtomically (const std::filesystem::path& target, std::string_view text);

    /** The path's UTF-8 form with every backslash turned into a forward slash. */
    std::string displayPath (const std::filesystem::path& path);
} // namespace cleanmix
