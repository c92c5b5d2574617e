#pragma once

#include <filesystem>
#include <memory>
#include <rapidjson/document.h>
#include <string>

/** Whether readJsonFile waits between its attempts to parse a file. Readers that only
    show what a file says (on the message thread, at every rebuild of a view) read it
    without waiting: a broken file must not stall the user interface. */
enum class JsonReadPause
{
    betweenAttempts,
    none
};

/** Reads and parses a whole JSON file (comments allowed). A path that leads to no
    regular file (nothing, a folder, a FIFO, a device), a file larger than
    kalvor::studio::largestJsonFile and a file that cannot be opened fail at once with
    "can't open: {}", without being opened or read; a file that does not parse is read
    again, up to three attempts (200 ms apart unless the pause is JsonReadPause::none),
    before "error while parsing json file: {}" (a writer may be halfway through
    replacing it). Text nested too deeply for the studio's readers counts as not
    parsing (see parseJsonText). */
std::unique_ptr<rapidjson::Document> readJsonFile (const std::filesystem::path& path, JsonReadPause pause = JsonReadPause::betweenAttempts);

/** Writes the text to the file, creating it or cutting it to zero length first.
    Throws std::runtime_error "can't open: {}" when the file cannot be opened, and
    "can't write: {}" when the text could not be written completely. */
void writeTextFile (const std::filesystem::path& path, const std::string& text);

/** Replaces the file's content in one step: the text goes into a temporary file beside
    it (named by juce::TemporaryFile's scheme, with a leading "." when `hiddenTemporary`),
    which is stored on disk and then renamed over the target. A killed write or a power
    cut leaves the previous file whole; leftovers of earlier killed writes of the same
    target are removed first (see app/TargetTemporaryFile.h). Throws std::runtime_error
    "can't open: {}" when the temporary file cannot be made, "can't write: {}" when the
    text could not be written and stored or the target could not be replaced. */
void replaceTextFile (const std::filesystem::path& path, const std::string& text, bool hiddenTemporary);

/** Creates a folder with every missing parent; throws when the path already exists. */
void createFolder (const std::filesystem::path& path);

/** Removes the file when it exists; false when there was nothing to remove. */
bool removeFileIfExists (const std::filesystem::path& path);

/** As std::filesystem::exists. */
bool fileExists (const std::filesystem::path& path);
