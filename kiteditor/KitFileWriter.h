#pragma once

#include <filesystem>
#include <rapidjson/document.h>

/** Validates a kit document and writes it to the kit file: the only writer of kit files in
    the kit editor. Both the instrument and the legacy form are written, pretty-printed
    with four blanks per level and carriage return and line feed ending every line.

    The text reaches the disk through a temporary file beside the kit file that then
    replaces it in one rename, so the kit file is afterwards either the old one or the
    complete new one. Throws std::runtime_error "Kit file is not set" for an empty path,
    the validator's message for an invalid kit, and "Could not save kit: <path>" when the
    text could not be written or moved into place. */
void saveKitDocument (const std::filesystem::path& kitFile, const rapidjson::Document& document);
