#pragma once

// Typed reading of the JSON values of a bulk-capture preset. Every refusal throws
// std::invalid_argument "Invalid bulk capture preset: " and the reason, so the first bad
// key of a file names itself.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace kalvor::pluginhost
{
    /** Throws std::invalid_argument "Invalid bulk capture preset: " + reason. */
    [[noreturn]] void throwInvalidBulkCapturePreset (const juce::String& reason);

    /** The value of a key the object holds, whatever it is (a JSON null included);
        "missing property '<key>'" otherwise. */
    const juce::var& requirePresetProperty (const juce::DynamicObject& object, const char* key);

    /** The value as a JSON object; "expected a JSON object" otherwise. */
    juce::DynamicObject& requirePresetObject (const juce::var& value);

    /** "'<key>' must be an array" unless the key holds one. */
    const juce::Array<juce::var>& requirePresetArray (const juce::DynamicObject& object, const char* key);

    /** "'<key>' must be a string" unless the key holds one. */
    juce::String requirePresetString (const juce::DynamicObject& object, const char* key);

    /** "'<key>' must be a boolean" unless the key holds true or false. */
    bool requirePresetBool (const juce::DynamicObject& object, const char* key);

    /** A JSON integer (no fraction, no exponent) of 32 bits. A wider integer gives
        "'<key>' is outside the integer range", anything else, a real number included,
        "'<key>' must be an integer". */
    std::int32_t requirePresetInt (const juce::DynamicObject& object, const char* key);

    /** As requirePresetInt, with nothing for a key the object does not hold. */
    std::optional<std::int32_t> optionalPresetInt (const juce::DynamicObject& object, const char* key);

    /** A finite JSON integer or real: "'<key>' must be finite" for an infinite one,
        "'<key>' must be a number" for anything else. */
    double requirePresetNumber (const juce::DynamicObject& object, const char* key);

    /** As requirePresetNumber, within the range of a 32-bit float: "'<key>' exceeds the
        floating-point range" beyond it. */
    float requirePresetFloat (const juce::DynamicObject& object, const char* key);

    /** The key's string, or an empty one when the object does not hold the key. */
    juce::String optionalPresetString (const juce::DynamicObject& object, const char* key);

    /** The key's boolean, or `absent` when the object does not hold the key. */
    bool optionalPresetBool (const juce::DynamicObject& object, const char* key, bool absent);
} // namespace kalvor::pluginhost
