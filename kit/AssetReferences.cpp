/*
 * Walks a kit document's file references in one fixed order, with a single template serving both
 * collecting (on a const value) and rewriting (on a mutable one). Each reference passes through
 * visitReference, which applies the required-or-optional and must-be-text rules. arrayMember turns
 * absent or non-array members into empty ranges, so walkReferences needs no checks of its own.
 * Rewritten text is copied into the document's allocator. A sound project's audioFiles list is
 * checked for layout and then rewritten element by element, one track level deep.
 */
#include "kit/AssetReferences.h"

#include "app/AudioFilesLayout.h"
#include "app/JsonParsing.h"

#include <span>
#include <stdexcept>

namespace kitdocument
{
    namespace
    {
        [[noreturn]] void throwNotText()
        {
            throw std::runtime_error ("Kit asset references must be text.");
        }

        // Calls `visit` with each non-empty reference value in document order. `Value` is
        // const for collecting and mutable for rewriting.
        template <typename Value, typename Visit>
        void visitReference (Value& object, const char* key, bool required, ReferenceKind kind, Visit&& visit)
        {
            // A non-object element is skipped silently, even where its key is required.
            if (! object.IsObject())
                return;

            const auto member = object.FindMember (key);
            if (member == object.MemberEnd())
            {
                // An absent required key throws the same message as a non-text one.
                if (required)
                    throwNotText();
                return;
            }

            if (! member->value.IsString())
                throwNotText();

            // A present but empty string passes the text rule yet is never visited.
            if (member->value.GetStringLength() > 0)
                visit (member->value, kind);
        }

        // The member's elements, or none when it is absent or not an array.
        template <typename Value>
        std::span<Value> arrayMember (Value& object, const char* key)
        {
            if (! object.IsObject())
                return {};

            const auto member = object.FindMember (key);
            if (member == object.MemberEnd() || ! member->value.IsArray())
                return {};

            // For a const kit, Value deduces as const, so the span and the visit stay read-only.
            return { member->value.Begin(), member->value.Size() };
        }

        template <typename Value, typename Visit>
        void walkReferences (Value& kit, Visit&& visit)
        {
            // The order fixed here is the order visitors see: picture, then legacy sounds, then
            // each instrument with its articulations.
            visitReference (kit, "picture", false, ReferenceKind::asset, visit);

            for (auto& sound : arrayMember (kit, "sounds"))
                visitReference (sound, "path", true, ReferenceKind::soundProject, visit);

            for (auto& instrument : arrayMember (kit, "instruments"))
            {
                visitReference (instrument, "imagePath", false, ReferenceKind::asset, visit);

                for (auto& articulation : arrayMember (instrument, "articulations"))
                    visitReference (articulation, "soundPath", true, ReferenceKind::soundProject, visit);
            }
        }

        void replaceText (rapidjson::Value& value, const std::string& text, rapidjson::Document::AllocatorType& allocator)
        {
            // Copying into the document's allocator lets the value keep its text after the
            // rewriter's std::string is destroyed.
            value.SetString (text.c_str(), static_cast<rapidjson::SizeType> (text.size()), allocator);
        }
    } // namespace

    void collectAssetReferences (const rapidjson::Value& kit,
                                 const std::function<void (const std::string&, ReferenceKind)>& visitor)
    {
        walkReferences (kit, [&] (const rapidjson::Value& value, ReferenceKind kind)
                        { visitor (kalvor::studio::jsonStringOf (value), kind); });
    }

    void rewriteAssetReferences (rapidjson::Document& kit,
                                 const std::function<std::string (const std::string&, ReferenceKind)>& rewriter)
    {
        auto& allocator = kit.GetAllocator();
        // Viewing the document as a plain Value makes the template deduce rapidjson::Value,
        // matching the lambda's parameter type.
        rapidjson::Value& root = kit;

        walkReferences (root, [&] (rapidjson::Value& value, ReferenceKind kind)
                        { replaceText (value, rewriter (kalvor::studio::jsonStringOf (value), kind), allocator); });
    }

    void rewriteAudioFileReferences (rapidjson::Value& audioFiles,
                                     rapidjson::Document::AllocatorType& allocator,
                                     const std::function<std::string (const std::string&)>& rewriter)
    {
        // The layout check runs before anything is changed, so an invalid list throws with no file
        // rewritten.
        audioFilesLayout (audioFiles);

        const auto rewrite = [&] (rapidjson::Value& file)
        {
            // Elements that are not non-empty strings are left as they are.
            if (file.IsString() && file.GetStringLength() > 0)
                replaceText (file, rewriter (kalvor::studio::jsonStringOf (file)), allocator);
        };

        for (auto& track : audioFiles.GetArray())
        {
            // An element is either a file name or a track array of file names; arrays nested
            // deeper are not descended into.
            if (track.IsArray())
            {
                for (auto& file : track.GetArray())
                    rewrite (file);
            }
            else
            {
                rewrite (track);
            }
        }
    }
} // namespace kitdocument
