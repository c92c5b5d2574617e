/*
 * Tests the check in two ways. A table of one-line or few-line sources is checked as "x.cpp", with
 * names taken from optional declarations and from the source itself; the findings are compared as
 * "line rule" strings. Then a small tree is written to a folder and passed through checkTree. The
 * tree shows that names reach a file only through the headers it includes, that the per-system
 * platform folders and a build tree holding a CMakeCache.txt are skipped, and that findings come
 * out in file and line order.
 */
#include "tools/textconversions/TextConversionCheck.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::textconversions::blankCommentsAndLiterals;
using kalvor::textconversions::checkSource;
using kalvor::textconversions::checkTree;
using kalvor::textconversions::FrameworkTextNames;

namespace
{
    /** The rules one source breaks, with their lines. */
    std::vector<std::string> rulesBrokenBy (const std::string& source, const std::string& declarations = {})
    {
        // Declarations are added before the source, so a function declared only in `declarations`
        // still counts as taking a juce::String; both are blanked first, as the check's own input
        // is.
        FrameworkTextNames names;
        names.addFrom (blankCommentsAndLiterals (declarations));
        names.addFrom (blankCommentsAndLiterals (source));

        std::vector<std::string> rules;
        // "x.cpp" lies outside app/platform, so nothing is skipped. Each finding becomes "line
        // rule", for example "2 path-narrow-text", so the order of findings and repeats on one
        // line both count in the comparison.
        for (const auto& finding : checkSource ("x.cpp", blankCommentsAndLiterals (source), names))
            rules.push_back (std::to_string (finding.line) + " " + finding.rule);

        return rules;
    }

    struct Case
    {
        // The label printed beside a failing row.
        const char* what;
        std::string source;
        // The expected findings in order; empty means the source must pass.
        std::vector<std::string> rules;
        // Defaults to empty, so most rows give no extra names.
        std::string declarations = {};
    };
} // namespace

TEST (TextConversionCheck, FindsConversionsThatThrowOrGarbleOutsideAscii)
{
    const std::vector<Case> cases {
        // Paths and their text.
        { "narrow text of a path", "auto a = folder.string();\nauto b = p.filename ().generic_string ();", { "1 path-narrow-text", "2 path-narrow-text" } },
        { "wide text of a path", "auto w = file.stem().wstring();", { "1 path-wide-text" } },
        { "the helpers", "auto a = utf8Of (p); auto f = fileOf (p); auto q = pathOf (file); auto t = juceTextOf (p.filename());", {} },
        { "a path from wide framework text", "std::filesystem::path p (file.getFullPathName().toWideCharPointer());", { "1 framework-wide-text" } },
        { "a path from narrow framework text", "const std::filesystem::path p (file.getFullPathName().toStdString());\nauto q = fs::path (text.toRawUTF8());", { "1 path-from-framework-text", "2 path-from-framework-text" } },
        { "a path joined from parts", "auto p = std::filesystem::path (\"a\") / name; auto s = std::filesystem::path::preferred_separator;", {} },
        { "a path's own form", "byText.emplace (path.native(), &name);", {} },

        // Framework text from char pointers.
        { "exception text in a framework string", "catch (const std::exception& e) { show (\"x\" + juce::String (e.what())); }", { "1 framework-text-from-char-pointer" } },
        { "c_str and data", "juce::String a (s.c_str()); juce::File b { s.data() }; juce::String c (s.data(), s.size());", { "1 framework-text-from-char-pointer", "1 framework-text-from-char-pointer", "1 framework-text-from-char-pointer" } },
        { "the environment", "const juce::File home (std::getenv (\"HOME\"));\njuce::String first (argv[1]);", { "1 framework-text-from-char-pointer", "2 framework-text-from-char-pointer" } },
        { "a literal outside ASCII", "auto name = juce::String (\"R\xc3\xa4"
                                     "de\");",
          { "1 framework-text-from-char-pointer" } },
        { "ASCII literals and UTF-8 constructions", "auto a = juce::String (\"ok\"); auto b = juce::String::fromUTF8 (s.data(), n); auto c = juce::String (juce::CharPointer_UTF8 (s.c_str())); auto d = juce::String (s);", {} },
        { "exception text through the helper", "setStatus (juceText (e.what()), true); auto t = juce::String (\"x\") + e.what();", {}, "void setStatus (const juce::String& text, bool isError);" },

        // Exception text reaching a juce::String implicitly.
        { "to a function taking a juce::String", "setStatus (e.what(), true);\nonFailure (error.what());", { "1 exception-text-to-framework", "2 exception-text-to-framework" }, "void setStatus (const juce::String& text, bool isError);\nstd::function<void (const juce::String&)> onFailure;" },
        { "to a framework function", "return juce::Result::fail (error.what());", { "1 exception-text-to-framework" } },
        { "to a function taking a std::string", "showMessageBox (\"Cannot save kit\", e.what(), icon);\nlog (fmt::format (\"{}\", e.what()));", {}, "void showMessageBox (const std::string& title, const std::string& message, int icon);" },
        { "to a juce::String member", "workerError = error.what();\nresult.text = e.what();", { "1 exception-text-to-framework" }, "juce::String workerError;\nstd::string text;" },
        { "returned as a juce::String", "juce::String problem()\n{\n    try { run(); }\n    catch (const std::exception& e) { return e.what(); }\n    return {};\n}\nstd::string other()\n{\n    try { run(); } catch (const std::exception& e) { return e.what(); }\n    return {};\n}", { "4 exception-text-to-framework" } },

        // Locales.
        { "locale functions", "std::setlocale (LC_ALL, \"\");\nstatic const std::locale utf8 (\"C.UTF-8\");\nauto u = towupper (c);\nstd::use_facet<std::ctype<wchar_t>> (utf8);", { "1 locale-conversion", "2 locale-conversion", "3 locale-conversion", "4 locale-conversion" } },
        { "the framework's letter case", "g.drawText (name.toUpperCase(), area);\nif (a.equalsIgnoreCase (b)) {}\nauto t = textcase::upperCase (name);", { "1 locale-conversion", "2 locale-conversion" } },
        { "asking for the locale", "ASSERT_STREQ (std::setlocale (LC_ALL, nullptr), \"C\");", {} },
        { "the classic locale", "auto l = std::locale::classic(); std::locale copy;", {} },

        // What the check skips.
        { "comments and literals", "// folder.string() in a comment\nauto t = \"path.wstring() and e.what()\"; /* juce::String (s.c_str()) */\nauto r = R\"x(p.string())x\";", {} },
        { "digit separators", "constexpr int big = 1'000'000; auto s = p.string();", { "1 path-narrow-text" } },
    };

    // EXPECT_EQ lets every row run even after one fails, and `what` names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ (rulesBrokenBy (c.source, c.declarations), c.rules) << c.what;
}

TEST (TextConversionCheck, NamesComeFromTheIncludedHeadersAndOnlyTheSystemsOwnSourcesAreSkipped)
{
    using kalvor::testsupport::writeFile;
    kalvor::testsupport::TestFolder root { "text-conversions" };

    writeFile (root / "page/Page.h", "#pragma once\nstruct Page { void setStatus (const juce::String& text); juce::String lastError; };\n");
    writeFile (root / "page/Page.cpp", "#include \"page/Page.h\"\nvoid Page::run() { try {} catch (const std::exception& e) { setStatus (e.what()); lastError = e.what(); } }\n");
    writeFile (root / "other/Other.cpp", "void run() { try {} catch (const std::exception& e) { setStatus (e.what()); lastError = e.what(); } }\n");
    // These two files break the framework-wide-text, path-wide-text and locale-conversion rules,
    // yet must give no finding.
    writeFile (root / "app/platform/windows/Native.cpp", "std::filesystem::path p (text.toWideCharPointer()); auto w = p.wstring();\n");
    writeFile (root / "app/platform/linux/Native.cpp", "static const locale_t unicode = newlocale (LC_CTYPE_MASK, \"C.UTF-8\", nullptr);\n");
    // This file sits under app/platform but not in a per-system folder, so it is still checked.
    writeFile (root / "app/platform/Shared.cpp", "auto narrow = folder.string();\n");
    // An empty CMakeCache.txt is enough to mark build/ as a build tree, so Generated.cpp is
    // skipped.
    writeFile (root / "build/CMakeCache.txt", "");
    writeFile (root / "build/Generated.cpp", "auto narrow = folder.string();\n");

    std::vector<std::string> found;
    for (const auto& finding : checkTree (root.path()))
        found.push_back (finding.file + ":" + std::to_string (finding.line) + " " + finding.rule);

    EXPECT_EQ (found, (std::vector<std::string> { "app/platform/Shared.cpp:1 path-narrow-text", "page/Page.cpp:2 exception-text-to-framework", "page/Page.cpp:2 exception-text-to-framework" }));
}
