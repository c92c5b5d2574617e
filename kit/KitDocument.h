#pragma once

// The ".k-studio-kit" document: its validator and the accessors through which all kit
// code reads instruments and articulations. There is no kit model class; these are free
// functions over the RapidJSON document that the kit view holds.

#include "kit/CtrlRange.h"

#include <rapidjson/document.h>
#include <string>
#include <string_view>
#include <vector>

namespace kitdocument
{
    /** Validates a whole kit and never changes it. Returns true for the instrument form and
    false for a valid legacy "sounds" form; throws std::runtime_error carrying the
    user-facing sentence of the first problem found. */
    bool validateKit (const rapidjson::Value& kit);

    /** Throws `where` + " must be an object." or `where` + " contains a repeated property."
    (two members with byte-identical names). */
    void validateObject (const rapidjson::Value& value, const std::string& where);

    /** Throws `where` + "." + key + " must be text." when the member is present and not
    text, and also when it is missing unless `optional` is set. */
    void requireText (const rapidjson::Value& object, const char* key, const std::string& where, bool optional);

    /** The controller-range rules of one instrument's shared mapping groups; throws the
    first problem, naming places after `where`. Does nothing without "articulations". */
    void validateControllerRanges (const rapidjson::Value& instrument, const std::string& where);

    /** The instrument's "articulations" array, or null when the instrument is not an object
    or the member is missing or not an array. */
    const rapidjson::Value* articulationsOf (const rapidjson::Value& instrument) noexcept;
    rapidjson::Value* articulationsOf (rapidjson::Value& instrument) noexcept;

    /** Sets an object's member to a copy of the text: in its place when present, appended
    at the end otherwise. */
    void setText (rapidjson::Value& object, const char* key, std::string_view text, rapidjson::Document::AllocatorType& allocator);

    /** The articulation's "mapping" text; empty when absent, not text, or not an object. */
    std::string mappingOf (const rapidjson::Value& articulation);

    /** The articulation's "mappingGroup" text; empty when absent, not text, or not an object. */
    std::string mappingGroupOf (const rapidjson::Value& articulation);

    /** Reads "ctrlRange" when it is an array of exactly two integers; true only when they
    also form a valid range. Two integers are stored in `range` even when refused. */
    bool readCtrlRange (const rapidjson::Value& articulation, CtrlRange& range);

    /** Reads the saved ranges of the listed articulations in the order given. True only when
    each is valid, the first starts at 0 and each starts where the previous one ended
    (the last upper is not checked); on false, `ranges` holds those read before. */
    bool savedControllerRanges (const rapidjson::Value& articulations, const std::vector<unsigned>& indices, std::vector<CtrlRange>& ranges);

    /** "mapping:" + mapping when it is not empty, else "group:" + group when that is not
    empty, else the empty text. Articulations share a mapping when their keys are equal
    and not empty. */
    std::string mappingKey (const std::string& mapping, const std::string& group);

    /** mappingKey of the articulation's "mapping" and "mappingGroup". */
    std::string mappingKeyOf (const rapidjson::Value& articulation);

    /** Indices of the instrument's articulations sharing the mapping key of articulation
    `index`, ascending and including it; just `index` when its key is empty; empty when
    there is no "articulations" array or the index is outside it. */
    std::vector<unsigned> articulationsSharingMapping (const rapidjson::Value& instrument, int index);
} // namespace kitdocument
