#pragma once

// The built-in instrument pictures: which picture an instrument shows by default, the
// embedded PNG of each, and how a picture becomes an ordinary file of the kit folder
// ("images/default/<key>.png"), so that kit folders, share folders and exports carry every
// picture an instrument shows.

#include <array>
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <rapidjson/document.h>
#include <string_view>

namespace instrumentimages
{
    /** One built-in picture. */
    struct ImageEntry
    {
        std::string_view key; ///< stored as an instrument's "image"
        std::string_view displayName; ///< shown in the pad menu
        std::optional<std::string_view> baseKey; ///< for a finish variant, its plain drum
    };

    /** The number of built-in pictures. */
    inline constexpr std::size_t imageCount = 13;

    /** The built-in pictures in menu order; every lookup takes the first row that matches. */
    inline constexpr std::array<ImageEntry, imageCount> imageTable { {
        { "snare", "Snare", std::nullopt },
        { "kick", "Kick", std::nullopt },
        { "hihat", "Hi-hat", std::nullopt },
        { "rack-tom", "Rack tom", std::nullopt },
        { "floor-tom", "Floor tom", std::nullopt },
        { "ride", "Ride", std::nullopt },
        { "crash", "Crash", std::nullopt },
        { "kick-silver-pearl", "Silver pearl", "kick" },
        { "kick-kalvor", "Kalvor", "kick" },
        { "rack-tom-silver-pearl", "Silver pearl", "rack-tom" },
        { "rack-tom-kalvor", "Kalvor", "rack-tom" },
        { "floor-tom-silver-pearl", "Silver pearl", "floor-tom" },
        { "floor-tom-kalvor", "Kalvor", "floor-tom" },
    } };

    /** True when the key is one of the built-in keys (exact, case-sensitive). */
    bool isBuiltInKey (const juce::String& key);

    /** The picture an instrument called so shows when it has none of its own: the first of
        snare, kick (silver pearl), hi-hat, tom (floor or rack, silver pearl), ride and crash
        whose word occurs in the name; empty when none does. */
    juce::String defaultKeyForName (const juce::String& instrumentName);

    /** True for an empty key (the default for the name), "none" and the built-in keys. */
    bool isValidImageSelection (const juce::String& key);

    /** The embedded PNG bytes of a built-in key; null and size 0 when there are none. */
    struct ImageData
    {
        const void* data = nullptr;
        int size = 0;
    };
    ImageData builtInImageData (const juce::String& key);

    /** The decoded built-in pictures in table order, trimmed to their visible part; built
        once per process and then shared. A missing resource leaves a null image. */
    const std::array<juce::Image, imageCount>& builtInImages();

    /** The decoded built-in picture of the key; a null image for any other key. */
    juce::Image builtInImage (const juce::String& key);

    /** Makes sure "images/default/<key>.png" exists beside the kit file (an existing file is
        never overwritten) and returns that kit-relative path; the empty text for an empty
        key or "none". Throws std::runtime_error "Unknown instrument image.", "Cannot create
        the instrument image folder." or "Cannot save the default instrument image.". */
    juce::String writeDefaultImage (const juce::String& key, const juce::File& kitFile);

    /** Gives every instrument without an "imagePath" its picture file and a non-empty
        "image" (a built-in picture is written into the kit folder), and names the "image" of
        instruments that have a path but no image. True when the document changed. Passes on
        what writeDefaultImage throws. */
    bool migrateToImagePaths (rapidjson::Document& kit, const juce::File& kitFile);

    /** A picture file (PNG, JPEG or GIF) decoded through the image cache and trimmed; a null
        image when it cannot be decoded, and for any file that picturefiles::checkFile does
        not find a picture the studio takes (which is not decoded). */
    juce::Image loadPicture (const juce::File& file);

    /** The image cut to the pixels that are visibly there (alpha 2 or more; alpha 1 when
        there are no such pixels), sharing the source's pixels. A picture without an alpha
        channel is returned unchanged, a fully transparent one becomes a null image. */
    juce::Image trimTransparentMargins (const juce::Image& image);
} // namespace instrumentimages
