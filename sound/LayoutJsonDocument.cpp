/*
 * Keeps a rapidjson object whose root members are replaced or appended by name and turns it into
 * text one member at a time, each value written by writeJsonValue with the layout stored for that
 * name. Every set overload converts its argument to a rapidjson::Value and passes it to the rvalue
 * overload, which removes a member of the same name before appending, so a replaced member moves
 * to the end. toText reuses one PrettyWriter and buffer only to quote each member name. The free
 * helpers widen floats to the double of their shortest decimal form and append members without
 * looking for a name.
 */
#include "sound/LayoutJsonDocument.h"

#include "app/JsonWriting.h"

#include <array>
#include <charconv>
#include <cmath>

namespace
{
    constexpr int maxDecimalPlaces = 3;
} // namespace

LayoutJsonDocument::LayoutJsonDocument()
{
    // The indent and decimal settings live on the writer and stay in force across the Reset calls
    // in toText.
    writer.SetIndent (' ', 4);
    writer.SetMaxDecimalPlaces (maxDecimalPlaces);
    // A default-constructed Document is null; making it an empty object lets FindMember, AddMember
    // and GetObject be used straight away.
    document.SetObject();
}

LayoutJsonDocument::LayoutJsonDocument (const rapidjson::Value& value)
    : LayoutJsonDocument()
{
    // CopyFrom copies deeply into the document's own allocator, so the document does not depend on
    // the lifetime of `value`.
    document.CopyFrom (value, document.GetAllocator());

    // A value that is not an object is dropped for an empty object, so the other member functions
    // can always treat the root as an object.
    if (! document.IsObject())
        document.SetObject();
}

void LayoutJsonDocument::remove (const std::string& name)
{
    // FindMember finds the first member of that name and EraseMember keeps the order of the rest;
    // only that first one goes if the copied value held duplicates.
    if (const auto member = document.FindMember (name); member != document.MemberEnd())
        document.EraseMember (member);
}

void LayoutJsonDocument::set (const std::string& name, rapidjson::Value&& value, std::vector<bool> compactDepths)
{
    // Removing first keeps each name unique and is what moves a replaced member to the end; the
    // name is copied with the document's allocator.
    remove (name);
    document.AddMember (rapidjson::Value (name, document.GetAllocator()), value, document.GetAllocator());

    // An empty vector leaves a layout stored earlier under this name in place, and remove never
    // erases one.
    if (! compactDepths.empty())
        layouts[name] = std::move (compactDepths);
}

void LayoutJsonDocument::set (const std::string& name, const std::string& text, std::vector<bool> compactDepths)
{
    // The text is copied into the document's allocator, so the caller's string need not outlive
    // the document.
    set (name, rapidjson::Value (text, document.GetAllocator()), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, const char* text, std::vector<bool> compactDepths)
{
    // Without this overload a string literal would choose the bool overload, since pointer-to-bool
    // is a standard conversion and beats the user-defined conversion to std::string.
    set (name, std::string (text), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, bool value, std::vector<bool> compactDepths)
{
    set (name, rapidjson::Value (value), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, int value, std::vector<bool> compactDepths)
{
    set (name, rapidjson::Value (value), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, unsigned int value, std::vector<bool> compactDepths)
{
    set (name, rapidjson::Value (value), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, float value, std::vector<bool> compactDepths)
{
    // Widened so that, for instance, 0.01f is stored as 0.01 rather than 0.0099999998.
    set (name, widenForJson (value), std::move (compactDepths));
}

void LayoutJsonDocument::set (const std::string& name, double value, std::vector<bool> compactDepths)
{
    set (name, rapidjson::Value (value), std::move (compactDepths));
}

std::string LayoutJsonDocument::toText()
{
    // Static so the reference handed to writeJsonValue stays valid for members without a stored
    // layout.
    static const std::vector<bool> defaultLayout;
    std::string text = "{";
    bool first = true;

    for (const auto& member : document.GetObject())
    {
        // Each name is written as a fresh root value through the writer, which quotes and escapes
        // it: a name a"b comes out as "a\"b".
        buffer.Clear();
        writer.Reset (buffer);
        writer.String (member.name.GetString(), member.name.GetStringLength());

        const std::string memberName (member.name.GetString(), member.name.GetStringLength());
        const auto layout = layouts.find (memberName);

        // The first member follows "{" on a new line and later ones follow a comma; an object with
        // no members gives "{\n}".
        text += first ? "\n    " : ",\n    ";
        text += std::string (buffer.GetString(), buffer.GetSize());
        text += ": ";
        // Root member values start at depth 0 of their layout.
        text += writeJsonValue (member.value, 0, layout != layouts.end() ? layout->second : defaultLayout);
        first = false;
    }

    return text + "\n}";
}

double widenForJson (float value)
{
    // NaN and the infinities already widen exactly, so they skip the decimal round trip.
    if (! std::isfinite (value))
        return static_cast<double> (value);

    std::array<char, 64> text {};
    // Without a precision, to_chars gives the shortest text that reads back as the same float,
    // "0.01" for 0.01f; 64 characters hold any float.
    const auto written = std::to_chars (text.data(), text.data() + text.size(), value);
    double widened = static_cast<double> (value);
    // from_chars reads that text as a double; if it fails, `widened` keeps the plain widening.
    std::from_chars (text.data(), written.ptr, widened);
    return widened;
}

namespace
{
    // The name is copied with the allocator and the value moved in, with no search for a member of
    // the same name.
    void appendMember (const char* name, rapidjson::Value&& value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
    {
        object.AddMember (rapidjson::Value (name, allocator), value, allocator);
    }
} // namespace

void addDoubleMember (const char* name, double value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    appendMember (name, rapidjson::Value (value), object, allocator);
}

void addBoolMember (const char* name, bool value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    appendMember (name, rapidjson::Value (value), object, allocator);
}

void addIntMember (const char* name, int value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    appendMember (name, rapidjson::Value (value), object, allocator);
}

void addUintMember (const char* name, unsigned int value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    appendMember (name, rapidjson::Value (value), object, allocator);
}

void addStringMember (const char* name, const std::string& value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator)
{
    // The string's characters are copied into the allocator, unlike a constant-string reference.
    appendMember (name, rapidjson::Value (value, allocator), object, allocator);
}
