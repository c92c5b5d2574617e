/*
 * Chooses, stores and decodes the built-in instrument pictures listed in imageTable, and turns a
 * kit's picture choice into a file beside the kit. defaultKeyForName picks a key from an
 * instrument's name, builtInImageData finds that key's embedded PNG, and writeDefaultImage copies
 * the bytes to "images/default/<key>.png" through a hidden temporary file that is published
 * without replacing anything. migrateToImagePaths drives these steps for each instrument of a kit
 * document and records both "image" and "imagePath". Each decoded picture, built-in or loaded from
 * disk, passes through trimTransparentMargins, so every caller gets the visible part of the
 * picture only.
 */
#include "kit/InstrumentImages.h"

#include "app/TargetTemporaryFile.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"
#include "kit/KitDocument.h"
#include "kit/PictureFiles.h"
#include "ui/style/BinaryDataLookup.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace instrumentimages
{
    namespace
    {
        // Kept relative to the kit file's folder and ending in "/", so that key + ".png" can be
        // appended directly and the same text can be stored in "imagePath".
        constexpr const char* defaultImageFolder = "images/default/";

        juce::String textOf (std::string_view text)
        {
            return kalvor::studio::juceText (text);
        }

        // A member that is missing or holds a non-string value both give the empty text, so
        // callers test one case only: isNotEmpty.
        juce::String textMember (const rapidjson::Value& object, const char* key)
        {
            const auto member = object.FindMember (key);
            if (member == object.MemberEnd() || ! member->value.IsString())
                return {};

            return kalvor::studio::juceText (std::string_view (member->value.GetString(), member->value.GetStringLength()));
        }

        void setTextMember (rapidjson::Value& object, const char* key, const juce::String& text, rapidjson::Document::AllocatorType& allocator)
        {
            kitdocument::setText (object, key, text.toStdString(), allocator);
        }

        // The rectangle that holds every pixel the predicate accepts; empty when none does.
        struct AlphaBounds
        {
            // right and bottom start at -1 as the empty marker, and left and top start at the
            // largest int so the first include replaces them. After include (3, 5) alone the
            // rectangle is (3, 5, 1, 1).
            int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max(), right = -1, bottom = -1;

            void include (int x, int y) noexcept
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }

            juce::Rectangle<int> rectangle() const noexcept
            {
                // A right below zero means no pixel was included, which gives an empty rectangle
                // instead of a negative width.
                return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
            }
        };

        void throwSaveFailure()
        {
            throw std::runtime_error ("Cannot save the default instrument image.");
        }
    } // namespace

    bool isBuiltInKey (const juce::String& key)
    {
        return std::any_of (imageTable.begin(), imageTable.end(), [&key] (const ImageEntry& entry)
                            { return textOf (entry.key) == key; });
    }

    juce::String defaultKeyForName (const juce::String& instrumentName)
    {
        // Hyphens and underscores become word breaks, so "Floor_Tom-2" becomes the words floor,
        // tom and 2 and maps to "floor-tom-silver-pearl".
        const auto text = textcase::lowerCase (instrumentName).replaceCharacter ('-', ' ').replaceCharacter ('_', ' ');

        juce::StringArray words;
        words.addTokens (text, " ", {});

        const auto has = [&words] (const char* word)
        { return words.contains (word); };

        // The order of the tests decides ties: "Snare Tom" gives "snare", and "Bass Drum" gives
        // the kick picture because of the word "bass".
        if (has ("snare"))
            return "snare";
        if (has ("kick") || has ("bass"))
            return "kick-silver-pearl";
        // "Hi-Hat" has been split into "hi" and "hat" by the replacements above, so both spellings
        // reach the same key.
        if (has ("hihat") || (has ("hi") && has ("hat")))
            return "hihat";
        if (has ("tom"))
            return has ("floor") ? "floor-tom-silver-pearl" : "rack-tom-silver-pearl";
        if (has ("ride"))
            return "ride";
        if (has ("crash"))
            return "crash";

        return {};
    }

    bool isValidImageSelection (const juce::String& key)
    {
        return key.isEmpty() || key == "none" || isBuiltInKey (key);
    }

    ImageData builtInImageData (const juce::String& key)
    {
        ImageData result;
        // The resource is looked up by its file name, "<key>.png"; getResourceByFilename writes
        // its size into result.size.
        result.data = BinaryData::getResourceByFilename ((key + ".png").toRawUTF8(), result.size);

        if (result.data == nullptr)
            result.size = 0;

        return result;
    }

    const std::array<juce::Image, imageCount>& builtInImages()
    {
        // The static local is built on first use; the language makes that initialisation happen
        // once, even with concurrent callers. Every later call returns the same array.
        static const std::array<juce::Image, imageCount> images = []
        {
            std::array<juce::Image, imageCount> decoded;

            for (std::size_t row = 0; row < imageCount; ++row)
            {
                const auto data = builtInImageData (textOf (imageTable[row].key));
                // A key without a resource leaves its row as a null image, so the array always has
                // imageCount entries in table order.
                if (data.data != nullptr && data.size > 0)
                    decoded[row] = trimTransparentMargins (juce::ImageFileFormat::loadFrom (data.data, static_cast<size_t> (data.size)));
            }

            return decoded;
        }();

        return images;
    }

    juce::Image builtInImage (const juce::String& key)
    {
        // The scan stops at the first matching row, so the returned image shares its index with
        // the key's row in imageTable.
        for (std::size_t row = 0; row < imageCount; ++row)
            if (textOf (imageTable[row].key) == key)
                return builtInImages()[row];

        return {};
    }

    juce::String writeDefaultImage (const juce::String& key, const juce::File& kitFile)
    {
        if (key.isEmpty() || key == "none")
            return {};

        if (! isBuiltInKey (key))
            throw std::runtime_error ("Unknown instrument image.");

        const auto relativePath = defaultImageFolder + key + ".png";
        const auto target = kitFile.getParentDirectory().getChildFile (relativePath);

        // An existing file counts as done whatever its contents, so a picture the user has
        // replaced keeps their version.
        if (target.existsAsFile())
            return relativePath;

        const auto data = builtInImageData (key);
        if (data.data == nullptr || data.size <= 0 || ! target.getParentDirectory().createDirectory())
            throw std::runtime_error ("Cannot create the instrument image folder.");

        kalvor::studio::TargetTemporaryFile temporary (target, kalvor::studio::TargetTemporaryFile::Name::hidden);

        {
            juce::FileOutputStream stream (temporary.getFile());
            if (! stream.openedOk() || ! stream.write (data.data, static_cast<size_t> (data.size)))
                throwSaveFailure();

            stream.flush();
            // The size is checked after the flush because a write the disk cut short is not
            // reported by the stream. A file shorter than the embedded PNG is never published.
            if (stream.getStatus().failed() || temporary.getFile().getSize() != data.size)
                throwSaveFailure();
        }

        // Never replaces: a picture that appeared meanwhile (another save of the same kit)
        // is the user's file now and stays as it is.
        try
        {
            temporary.publishWithoutReplacing();
        }
        catch (const std::filesystem::filesystem_error& error)
        {
            // Losing the race to a file that now exists is success: the same relative path is
            // returned. Any other error, or a clash whose target has gone again, counts as a
            // failed save.
            if (error.code() != std::errc::file_exists || ! target.existsAsFile())
                throwSaveFailure();
        }

        return relativePath;
    }

    bool migrateToImagePaths (rapidjson::Document& kit, const juce::File& kitFile)
    {
        const auto instruments = kit.FindMember ("instruments");
        if (instruments == kit.MemberEnd() || ! instruments->value.IsArray())
            return false;

        auto& allocator = kit.GetAllocator();
        bool changed = false;

        for (auto& instrument : instruments->value.GetArray())
        {
            if (! instrument.IsObject())
                continue;

            // An instrument that already has "imagePath" keeps it. Only an empty "image" is filled
            // in: "custom" when the path has text, and "none" when it is empty.
            if (instrument.HasMember ("imagePath"))
            {
                if (textMember (instrument, "image").isNotEmpty())
                    continue;

                setTextMember (instrument, "image", textMember (instrument, "imagePath").isNotEmpty() ? "custom" : "none", allocator);
                changed = true;
                continue;
            }

            auto key = textMember (instrument, "image");
            if (key.isEmpty())
                key = defaultKeyForName (textMember (instrument, "name"));
            // With no stored key and no match in the name, the instrument shows no picture.
            // writeDefaultImage then returns the empty text for "none", and that text is stored as
            // the path.
            if (key.isEmpty())
                key = "none";

            // A stored key that is neither "none" nor built-in is kept as it stands with an empty
            // path, and nothing is written for it.
            const auto path = (key == "none" || isBuiltInKey (key)) ? writeDefaultImage (key, kitFile) : juce::String();

            setTextMember (instrument, "image", key, allocator);
            setTextMember (instrument, "imagePath", path, allocator);
            // Every object instrument without "imagePath" marks the document changed, because both
            // members are written even when "image" held the same key already.
            changed = true;
        }

        return changed;
    }

    juce::Image loadPicture (const juce::File& file)
    {
        // A kit's picture paths can name any file: only a picture whose header declares a
        // size the studio takes is decoded (kit/PictureFiles.h).
        return trimTransparentMargins (picturefiles::loadFileCached (file));
    }

    juce::Image trimTransparentMargins (const juce::Image& image)
    {
        // A picture without an alpha channel has no transparent margin, so it is returned as it is
        // without scanning.
        if (! image.isValid() || image.getFormat() == juce::Image::RGB)
            return image;

        AlphaBounds strong, weak;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto alpha = pixels.getPixelColour (x, y).getAlpha();

                // Pixels of alpha 1 are tracked on their own, so faint edge noise does not widen
                // the bounds when any pixel is stronger. For example, alpha 255 at (1,1) and (2,2)
                // with alpha 1 at (0,0) gives the rectangle (1, 1, 2, 2).
                if (alpha >= 2)
                    strong.include (x, y);
                else if (alpha == 1)
                    weak.include (x, y);
            }
        }

        auto bounds = strong.rectangle();
        if (bounds.isEmpty())
            bounds = weak.rectangle();

        if (bounds.isEmpty())
            return {};

        return image.getClippedImage (bounds);
    }
} // namespace instrumentimages
