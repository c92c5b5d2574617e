/*
 * Typed getters over the framework's parsed JSON values. Each looks a key up, checks the var's
 * kind and range, and turns any mismatch into one exception whose text names the key. The two
 * integer getters share a private conversion. The optional getters fall back to their default only
 * when the key is absent, never when it holds the wrong kind.
 */
#include "pluginhost/bulk/PresetValues.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        juce::String quoted (const char* key)
        {
            // Quotes a key for messages: busIndex becomes 'busIndex'.
            return "'" + juce::String (key) + "'";
        }

        /** The text is read with integers too wide for 64 bits turned into reals (the
            framework's parser would wrap them), so a real this large stands for such an
            integer. */
        bool isBeyondAnyInteger (const juce::var& value)
        {
            // 9223372036854775808.0 is 2 to the 63rd, the first magnitude no int64 holds. The
            // negated less-than also counts NaN as beyond.
            return value.isDouble() && ! (std::abs (static_cast<double> (value)) < 9223372036854775808.0);
        }

        std::int32_t presetInt (const juce::var& value, const char* key)
        {
            // A plain int already fits in 32 bits.
            if (value.isInt())
                return static_cast<int> (value);

            if (value.isInt64())
            {
                const auto wide = static_cast<juce::int64> (value);

                // A value such as 3000000000 parses as int64. It fails this test and falls through
                // to the range error.
                if (wide >= std::numeric_limits<std::int32_t>::min() && wide <= std::numeric_limits<std::int32_t>::max())
                    return static_cast<std::int32_t> (wide);
            }

            // Reached for an int64 beyond 32 bits or a real too large for any integer. A real such
            // as 2.5, a string or a bool falls through to "must be an integer".
            if (value.isInt64() || isBeyondAnyInteger (value))
                throwInvalidBulkCapturePreset (quoted (key) + " is outside the integer range");

            throwInvalidBulkCapturePreset (quoted (key) + " must be an integer");
        }
    } // namespace

    void throwInvalidBulkCapturePreset (const juce::String& reason)
    {
        throw std::invalid_argument (("Invalid bulk capture preset: " + reason).toStdString());
    }

    const juce::var& requirePresetProperty (const juce::DynamicObject& object, const char* key)
    {
        const juce::Identifier name (key);

        // hasProperty tells an absent key from one holding null. getProperty alone would give an
        // empty var for both.
        if (! object.hasProperty (name))
            throwInvalidBulkCapturePreset ("missing property " + quoted (key));

        // The reference points into the object's properties, so it is valid only while the object
        // lives.
        return object.getProperty (name);
    }

    juce::DynamicObject& requirePresetObject (const juce::var& value)
    {
        auto* object = value.getDynamicObject();

        if (object == nullptr)
            throwInvalidBulkCapturePreset ("expected a JSON object");

        return *object;
    }

    const juce::Array<juce::var>& requirePresetArray (const juce::DynamicObject& object, const char* key)
    {
        // A missing key is reported as missing, not as a non-array.
        const auto* array = requirePresetProperty (object, key).getArray();

        if (array == nullptr)
            throwInvalidBulkCapturePreset (quoted (key) + " must be an array");

        return *array;
    }

    juce::String requirePresetString (const juce::DynamicObject& object, const char* key)
    {
        const auto& value = requirePresetProperty (object, key);

        if (! value.isString())
            throwInvalidBulkCapturePreset (quoted (key) + " must be a string");

        return value.toString();
    }

    bool requirePresetBool (const juce::DynamicObject& object, const char* key)
    {
        const auto& value = requirePresetProperty (object, key);

        if (! value.isBool())
            throwInvalidBulkCapturePreset (quoted (key) + " must be a boolean");

        return static_cast<bool> (value);
    }

    std::int32_t requirePresetInt (const juce::DynamicObject& object, const char* key)
    {
        return presetInt (requirePresetProperty (object, key), key);
    }

    std::optional<std::int32_t> optionalPresetInt (const juce::DynamicObject& object, const char* key)
    {
        // An absent key gives nothing. A present key that is not an integer still throws.
        if (! object.hasProperty (key))
            return std::nullopt;

        return presetInt (object.getProperty (key), key);
    }

    double requirePresetNumber (const juce::DynamicObject& object, const char* key)
    {
        const auto& value = requirePresetProperty (object, key);

        // Only numeric kinds pass. A numeric string such as "3" is refused.
        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            throwInvalidBulkCapturePreset (quoted (key) + " must be a number");

        const auto number = static_cast<double> (value);

        // Infinities and NaN are refused, so later arithmetic never meets them.
        if (! std::isfinite (number))
            throwInvalidBulkCapturePreset (quoted (key) + " must be finite");

        return number;
    }

    float requirePresetFloat (const juce::DynamicObject& object, const char* key)
    {
        const auto number = requirePresetNumber (object, key);

        // Checked on the double before narrowing, because converting an out-of-range double to
        // float is undefined behaviour. 1e39 is refused and 1e38 passes.
        if (std::abs (number) > static_cast<double> (std::numeric_limits<float>::max()))
            throwInvalidBulkCapturePreset (quoted (key) + " exceeds the floating-point range");

        return static_cast<float> (number);
    }

    juce::String optionalPresetString (const juce::DynamicObject& object, const char* key)
    {
        // Only absence gives the empty string. A present non-string still throws.
        return object.hasProperty (key) ? requirePresetString (object, key) : juce::String();
    }

    bool optionalPresetBool (const juce::DynamicObject& object, const char* key, bool absent)
    {
        // Only absence gives `absent`. A present non-boolean still throws.
        return object.hasProperty (key) ? requirePresetBool (object, key) : absent;
    }
} // namespace kalvor::pluginhost
