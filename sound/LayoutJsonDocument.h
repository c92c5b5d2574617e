#pragma once

#include <map>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <string>
#include <vector>

/** A JSON object whose root members are set one by one and written member by member,
    each with its own layout (see writeJsonValue). Setting a member again moves it to the
    end; members never set keep their place, so a rewritten file keeps what it does not
    know. The sound project and the device preset are written through it. */
class LayoutJsonDocument
{
public:
    /** An empty object. */
    LayoutJsonDocument();

    /** A deep copy of the value, which must be an object. */
    explicit LayoutJsonDocument (const rapidjson::Value& value);

    /** Replace or append a root member; a non-empty `compactDepths` is the member's layout. */
    void set (const std::string& name, const std::string& text, std::vector<bool> compactDepths = {});
    void set (const std::string& name, const char* text, std::vector<bool> compactDepths = {});
    void set (const std::string& name, bool value, std::vector<bool> compactDepths = {});
    void set (const std::string& name, int value, std::vector<bool> compactDepths = {});
    void set (const std::string& name, unsigned int value, std::vector<bool> compactDepths = {});
    void set (const std::string& name, float value, std::vector<bool> compactDepths = {});
    void set (const std::string& name, double value, std::vector<bool> compactDepths = {});
    void set (const std::string& name, rapidjson::Value&& value, std::vector<bool> compactDepths = {});

    /** Removes a root member if present, keeping the order of the others. */
    void remove (const std::string& name);

    /** The allocator values handed to `set` must be built with. */
    rapidjson::Document::AllocatorType& allocator() { return document.GetAllocator(); }

    /** The root object read-only. */
    const rapidjson::Value& root() const { return document; }

    /** The object as text: one member per line, indented by four blanks, each written
        with its layout; no final line feed. */
    std::string toText();

private:
    std::map<std::string, std::vector<bool>> layouts;
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer { buffer };
    rapidjson::Document document;
};

/** The float as a double for a JSON file: the double nearest to the float's shortest
    decimal form (0.01f gives 0.01, not 0.0099999998). Written with three decimals at
    most, the plain widening would be cut to 0.009 and creep lower on every save. */
double widenForJson (float value);

/** Append a member to an object without looking for one of the same name: for objects
    built member by member in their final order. The name is copied. */
void addDoubleMember (const char* name, double value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);
void addBoolMember (const char* name, bool value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);
void addIntMember (const char* name, int value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);
void addUintMember (const char* name, unsigned int value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);
void addStringMember (const char* name, const std::string& value, rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);
