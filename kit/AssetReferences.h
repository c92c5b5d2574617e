#pragma once

// The file references a kit document holds ("picture", legacy "path", "imagePath",
// "soundPath") and those of a sound project's "audioFiles", walked in one fixed order so
// that saving and sharing a kit can find every linked file and point it elsewhere.

#include <functional>
#include <rapidjson/document.h>
#include <string>

namespace kitdocument
{
    /** What a reference points to: a sound project, or any other file (picture, audio). */
    enum class ReferenceKind
    {
        asset,
        soundProject
    };

    /** Calls the visitor with each non-empty reference of the kit and its kind: "picture";
        each legacy sound's "path"; then per instrument its "imagePath" followed by its
        articulations' "soundPath". Throws "Kit asset references must be text." for a
        present non-text "picture"/"imagePath" and for an absent or non-text "path"/"soundPath". */
    void collectAssetReferences (const rapidjson::Value& kit,
                                 const std::function<void (const std::string& reference, ReferenceKind kind)>& visitor);

    /** Walks the same references in the same order, with the same rule, and replaces each
        non-empty one by the rewriter's text (copied into the document's allocator). */
    void rewriteAssetReferences (rapidjson::Document& kit,
                                 const std::function<std::string (const std::string& reference, ReferenceKind kind)>& rewriter);

    /** Checks the layout of a sound project's "audioFiles" (its std::invalid_argument passes
        through), then replaces each non-empty file name, also inside track arrays, by the
        rewriter's text. */
    void rewriteAudioFileReferences (rapidjson::Value& audioFiles,
                                     rapidjson::Document::AllocatorType& allocator,
                                     const std::function<std::string (const std::string& reference)>& rewriter);
} // namespace kitdocument
