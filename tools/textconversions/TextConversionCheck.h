#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/** A check of the source tree for conversions between text and paths, or between text
    encodings, that throw or garble characters outside ASCII. The studio keeps every text
    and path as UTF-8 and converts only through its helpers (app/Utf8Paths.h for paths and
    their text, app/Utf8Text.h for the framework's strings and files); the process runs in
    the "C" locale, and the target system reads narrow text in its ANSI code page.

    The check reads source text, not types, so each rule matches a form that names its
    conversion plainly, after comments and string literals are blanked out:

    path-narrow-text   `.string()` or `.generic_string()` of a path: the narrow text of a
                       path is code-page text on Windows. Use utf8Of, genericUtf8Of, fileOf
                       or juceTextOf.
    path-wide-text     `.wstring()` or `.generic_wstring()`: converts through the process's
                       locale on Linux, which under "C" throws for any character outside ASCII.
    framework-wide-text  `toWideCharPointer()`: wide text is the Windows functions' form and
                       belongs to the platform layer; a path made from it goes through the
                       locale on Linux.
    path-from-framework-text  a path constructed from `toStdString()`, `toRawUTF8()` or
                       `toUTF8()` of a framework string: a path reads narrow text in the code
                       page. Use pathOf or pathFromUtf8.
    framework-text-from-char-pointer  juce::String, juce::File, juce::var, juce::Identifier
                       or juce::URL constructed from a character pointer (`.c_str()`,
                       `.data()`, `.what()`, getenv, strerror, argv[]) or from a string
                       literal holding characters outside ASCII: the framework reads a bare
                       char pointer as ASCII and shows every other byte as a Latin-1 letter.
                       Use juceText.
    exception-text-to-framework  an exception's `what()` passed straight to a function or
                       std::function that takes a juce::String, assigned to a juce::String
                       variable, or returned from a function that returns one: the implicit
                       conversion reads it as ASCII. The functions and variables are found
                       in the file and the project headers it includes, and in a list of
                       the framework's own (kFrameworkTextFunctions). Use juceText.
    locale-conversion  setlocale (but for a query: setlocale (category, nullptr)), named
                       std::locale objects, newlocale/uselocale, use_facet, the C
                       library's multibyte and wide conversions and case mappings
                       (mbstowcs, wcstombs, mbrtowc, towupper, ...), std::wstring_convert and
                       std::codecvt: each depends on a locale. So do the framework's letter
                       case functions (toUpperCase, equalsIgnoreCase, ...): under "C" they
                       change ASCII letters only. Use textcase (app/TextCase.h).

    Not checked, because only types tell them apart: a path made from, or joined with, a
    std::string (code-page text on Windows; write pathFromUtf8), the implicit conversions
    of a char pointer other than an exception's text, the framework's functions that take
    an "ignore case" flag, and `.native()` (the path's own form, no conversion). The
    platform layer's sources for one system (app/platform/linux, app/platform/windows)
    speak the system's own forms and are not checked; its shared headers and sources are. */
namespace kalvor::textconversions
{
    /** One conversion the check refuses. */
    struct Finding
    {
        /** Relative to the source root, '/'-separated. */
        std::string file;
        int line = 0;
        std::string rule;
        std::string message;

        bool operator== (const Finding&) const = default;
    };

    /** The source with comments and the contents of string and character literals
        replaced by blanks, line breaks kept. A string literal that holds a byte outside
        ASCII keeps a '#' as its first character, so rules can tell it apart. */
    std::string blankCommentsAndLiterals (std::string_view source);

    /** The names that take or hold a juce::String, found in blanked source: functions
        with a juce::String parameter, std::function objects with one, and variables and
        members of the type. */
    struct FrameworkTextNames
    {
        std::set<std::string> functions;
        std::set<std::string> variables;

        void addFrom (std::string_view blankedSource);
        void addAll (const FrameworkTextNames& other);
    };

    /** The findings in one source file. `blanked` is blankCommentsAndLiterals of its text;
        `names` are those of the file and the headers it includes. */
    std::vector<Finding> checkSource (const std::string& relativeFile, std::string_view blanked, const FrameworkTextNames& names);

    /** Every finding in the C++ sources and headers under the root, in file and line
        order. Build trees (folders holding a CMakeCache.txt), hidden folders and the
        system's own sources (isSystemSource) are left out. */
    std::vector<Finding> checkTree (const std::filesystem::path& sourceRoot);

    /** True for the platform layer's sources for one system (app/platform/linux/ and
        app/platform/windows/, relative to the source root): they speak the system's own
        forms, the wide text of the Windows calls and the C library's locales, which is
        what the rest of the studio reaches only through them. */
    bool isSystemSource (std::string_view relativeFile);
} // namespace kalvor::textconversions
