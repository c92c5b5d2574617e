/*
 * Scans a C++ source tree for text conversions that can misread characters outside ASCII, and
 * reports each one with its file, line, rule and message. checkTree walks the folders and reads
 * every .cpp, .h, .hpp and .cc file. It blanks each file's comments and literals with
 * blankCommentsAndLiterals, gathers the juce::String-taking functions and variables of each file
 * with FrameworkTextNames::addFrom, and records its quoted includes. For each file outside the
 * platform folders, it merges the names of that file and of everything it reaches by include.
 * checkSource then adds the fixed framework setter names and runs SourceChecker, whose five checks
 * match text patterns line by line. Blanking keeps every length and newline, so offsets in the
 * blanked text give the source's line numbers.
 */
#include "tools/textconversions/TextConversionCheck.h"

#include "app/Utf8Paths.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

namespace kalvor::textconversions
{
    // True for paths under either platform folder; checkTree skips findings for these files. The
    // test is a plain prefix, so the path must be root-relative with forward slashes, as
    // genericUtf8Of makes it in checkTree.
    bool isSystemSource (std::string_view relativeFile)
    {
        return relativeFile.starts_with ("app/platform/linux/") || relativeFile.starts_with ("app/platform/windows/");
    }

    namespace
    {
        namespace fs = std::filesystem;
        using studio::genericUtf8Of;
        using studio::pathFromUtf8;
        using studio::utf8Of;

        /** Framework functions whose text parameters are juce::String. */
        constexpr std::array kFrameworkTextFunctions {
            "fail", // juce::Result::fail
            "writeToLog",
            "setText",
            "setButtonText",
            "setTooltip",
            "setName",
            "setTitle",
            "setHelpText",
            "setTextToShowWhenEmpty",
            "setTextToDisplay",
            "withTitle",
            "withMessage",
            "showMessageBoxAsync",
            "addItem",
            "addTextBlock",
            "drawText",
            "drawFittedText",
            "drawSingleLineText",
        };

        // Each entry is used twice by checkLocaleFunctions: as the substring that picks lines to
        // search, and as the core of a per-name regex. An entry must therefore be a bare
        // identifier.
        constexpr std::array kLocaleFunctions {
            "setlocale",
            "newlocale",
            "uselocale",
            "use_facet",
            "wstring_convert",
            "codecvt",
            "codecvt_utf8",
            "codecvt_utf8_utf16",
            "mbstowcs",
            "wcstombs",
            "mbrtowc",
            "wcrtomb",
            "mbsrtowcs",
            "wcsrtombs",
            "mbtowc",
            "wctomb",
            "btowc",
            "wctob",
            "towupper",
            "towlower",
            "towupper_l",
            "towlower_l",
            "towctrans",
        };

        // ASCII letters, digits and underscore only; a byte of 0x80 or above ends an identifier.
        bool isIdentifierCharacter (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }

        // Vertical tab and form feed are not treated as blanks.
        bool isBlank (char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }

        // Returns the position just after the last non-blank before `end`, or 0 when only blanks
        // precede it. For example, in "a  (" with end 3 the result is 1.
        std::size_t skipBlanksBack (std::string_view text, std::size_t end)
        {
            while (end > 0 && isBlank (text[end - 1]))
                --end;
            return end;
        }

        // Returns text.size() when only blanks remain after `start`.
        std::size_t skipBlanks (std::string_view text, std::size_t start)
        {
            while (start < text.size() && isBlank (text[start]))
                ++start;
            return start;
        }

        /** The identifier that ends at `end`, and where it starts. */
        std::pair<std::string, std::size_t> identifierBefore (std::string_view text, std::size_t end)
        {
            // Stops at any non-identifier character, so "::" ends the name. In "foo::bar (" with
            // end 8 the result is { "bar", 5 }. The result is an empty string with start == end
            // when the character before `end` is not part of an identifier.
            auto start = end;
            while (start > 0 && isIdentifierCharacter (text[start - 1]))
                --start;
            return { std::string (text.substr (start, end - start)), start };
        }

        /** The position of the bracket that closes the one at `open`; npos when none does. */
        std::size_t closingBracket (std::string_view text, std::size_t open)
        {
            // Any opening character other than '(', '{' or '[' is paired with '>'. Only brackets
            // of the same kind change the depth, so other bracket kinds inside are ignored.
            const auto opening = text[open];
            const auto closing = opening == '(' ? ')' : opening == '{' ? '}'
                                                    : opening == '['   ? ']'
                                                                       : '>';
            int depth = 0;

            // The first pass sees the opening bracket itself and sets depth to 1. For "(a(b)c)"
            // with open 0, depth goes 1, 2, 1, 0 and the result is 6.
            for (auto i = open; i < text.size(); ++i)
            {
                if (text[i] == opening)
                    ++depth;
                else if (text[i] == closing && --depth == 0)
                    return i;
            }

            return std::string_view::npos;
        }

        /** The position of the unmatched opening bracket before `end`; npos at a statement's
            start (';', or an unmatched brace). */
        std::size_t enclosingParenthesis (std::string_view text, std::size_t end)
        {
            // Walks backwards, treating ')' and ']' as nesting. A ';' or brace ends the search
            // only when no parenthesis is pending. In "f (g (1), e.what())" with end at 'e', the
            // ')' and '(' of g (1) cancel out, and the result is the '(' after f.
            int depth = 0;

            for (auto i = end; i > 0; --i)
            {
                const auto c = text[i - 1];

                if (c == ')' || c == ']')
                    ++depth;
                else if (c == '[')
                    --depth;
                else if (c == '(')
                {
                    if (depth == 0)
                        return i - 1;
                    --depth;
                }
                else if ((c == ';' || c == '{' || c == '}') && depth == 0)
                    return std::string_view::npos;
            }

            return std::string_view::npos;
        }

        /** The arguments between a pair of parentheses, split at the top-level commas. */
        std::vector<std::string_view> topLevelArguments (std::string_view inside)
        {
            // Angle brackets count as nesting, so "std::map<a, b> m, int n" splits into two
            // arguments, not three. Empty input still yields one empty argument, so callers may
            // take front() without a size check.
            std::vector<std::string_view> arguments;
            int depth = 0;
            std::size_t start = 0;

            for (std::size_t i = 0; i < inside.size(); ++i)
            {
                const auto c = inside[i];
                if (c == '(' || c == '[' || c == '{' || c == '<')
                    ++depth;
                else if (c == ')' || c == ']' || c == '}' || c == '>')
                    --depth;
                else if (c == ',' && depth == 0)
                {
                    arguments.push_back (inside.substr (start, i - start));
                    start = i + 1;
                }
            }

            arguments.push_back (inside.substr (start));
            return arguments;
        }

        // Returns an empty view when the text is all blanks.
        std::string_view trimmed (std::string_view text)
        {
            const auto start = skipBlanks (text, 0);
            const auto end = skipBlanksBack (text, text.size());
            return start < end ? text.substr (start, end - start) : std::string_view();
        }

        // Words that can stand just before a '(' or before a name without that name being a
        // declared function. addFrom uses them to tell calls and statements apart from
        // declarations.
        bool isKeyword (const std::string& word)
        {
            static const std::set<std::string> keywords { "return", "throw", "else", "new", "delete", "case", "co_return", "co_await", "co_yield", "do", "sizeof", "typeid", "decltype", "operator", "if", "while", "for", "switch", "catch" };
            return keywords.count (word) != 0;
        }

        // Returns true as soon as one top-level parameter matches the pattern.
        bool holdsFrameworkTextParameter (std::string_view parameters)
        {
            // Accepts an optional const, then juce::String, an optional & or &&, an optional name
            // and an optional default value. "const juce::String& title, int n" matches through
            // its first parameter; "juce::String* p" does not, since '*' is not allowed.
            static const std::regex parameter (R"(^\s*(const\s+)?juce::String\s*(&&?)?\s*\w*\s*(=.*)?$)");

            // The substring test skips the regex for most parameter lists.
            if (parameters.find ("juce::String") == std::string_view::npos)
                return false;

            for (const auto argument : topLevelArguments (parameters))
                if (std::regex_match (argument.begin(), argument.end(), parameter))
                    return true;

            return false;
        }

        int lineAt (std::string_view text, std::size_t offset)
        {
            return 1 + static_cast<int> (std::count (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (std::min (offset, text.size())), '\n'));
        }

        // Holds a view of the blanked text and a reference to the names, so both must outlive the
        // checker. checkSource builds and runs it in a single expression.
        class SourceChecker
        {
        public:
            SourceChecker (const std::string& file, std::string_view blankedText, const FrameworkTextNames& textNames)
                : relativeFile (file), text (blankedText), names (textNames)
            {
            }

            // The checks only append to `findings`. Their order therefore has no effect on the
            // sorted result.
            std::vector<Finding> run()
            {
                checkPathTexts();
                checkWideFrameworkText();
                checkConstructions();
                checkExceptionTexts();
                checkLocaleFunctions();

                // Orders by line, then by rule name. std::sort is not stable, so two findings with
                // the same line and rule may come out in either order.
                std::sort (findings.begin(), findings.end(), [] (const Finding& a, const Finding& b)
                           { return a.line != b.line ? a.line < b.line : a.rule < b.rule; });
                return findings;
            }

        private:
            // `offset` is a position in the blanked text; lineAt turns it into the 1-based line
            // stored in the Finding.
            void report (std::size_t offset, const std::string& rule, const std::string& message)
            {
                findings.push_back ({ relativeFile, lineAt (text, offset), rule, message });
            }

            /** Calls back with each match of the pattern and the offset of the line it is on,
                searching only the lines that hold the trigger (a regular expression over the
                whole tree is slow). No pattern spans lines. */
            template <typename Callback>
            void forEachMatch (const std::regex& pattern, std::string_view trigger, Callback&& callback)
            {
                // Each pass finds the next trigger, runs the pattern over that whole line, then
                // resumes after the line. A line holding several triggers is therefore searched
                // once. Any match on a line that holds the trigger is reported, even when the
                // match itself does not contain the trigger.
                for (std::size_t start = 0; start < text.size();)
                {
                    const auto found = text.find (trigger, start);
                    if (found == std::string_view::npos)
                        return;

                    // The line starts after the nearest newline at or before the trigger, or at 0
                    // when there is none.
                    const auto lineStart = text.rfind ('\n', found) == std::string_view::npos ? 0 : text.rfind ('\n', found) + 1;
                    const auto lineEnd = std::min (text.find ('\n', found), text.size());

                    // Match positions are relative to lineStart, so every callback adds `line` to
                    // get an offset in the text.
                    for (std::cregex_iterator match (text.data() + lineStart, text.data() + lineEnd, pattern), end; match != end; ++match)
                        callback (*match, lineStart);

                    // On the last line lineEnd equals size, so start passes the end and the loop
                    // stops.
                    start = lineEnd + 1;
                }
            }

            void checkPathTexts()
            {
                // Matches ".string()", ".wstring()", ".generic_string()" and ".generic_wstring()"
                // on any expression. ".u8string()" does not match, because "u8" is not allowed
                // between the dot and "string".
                static const std::regex narrowOrWide (R"(\.\s*(generic_)?(w?)string\s*\(\s*\))");

                forEachMatch (narrowOrWide, "string", [this] (const std::cmatch& match, std::size_t line)
                              {
                                  const auto offset = line + static_cast<std::size_t> (match.position (0));

                                  // Group 2 holds the optional 'w', so a non-empty group means a
                                  // wide conversion.
                                  if (match[2].length() != 0)
                                      report (offset, "path-wide-text", "a path's wide text goes through the process's locale, which refuses characters outside ASCII; use utf8Of or juceTextOf");
                                  else
                                      report (offset, "path-narrow-text", "a path's narrow text is code-page text on Windows; use utf8Of, genericUtf8Of, fileOf or juceTextOf"); });
            }

            void checkWideFrameworkText()
            {
                // The leading \b stops a longer identifier that merely ends in toWideCharPointer
                // from matching.
                static const std::regex wide (R"(\btoWideCharPointer\s*\()");

                forEachMatch (wide, "toWideCharPointer", [this] (const std::cmatch& match, std::size_t line)
                              { report (line + static_cast<std::size_t> (match.position (0)), "framework-wide-text", "wide text is for the platform layer; a path made from it goes through the locale; use pathOf"); });
            }

            /** The argument text of the construction whose type name ends at `end`: "T (",
                "T {", or a declaration "T name (" / "T name {". */
            std::optional<std::pair<std::size_t, std::string_view>> constructionArguments (std::size_t end) const
            {
                // One identifier after the type is skipped as a declared name. Then a '(' or '{'
                // must follow. For "juce::String name (x.c_str())" the result is the '(' and
                // "x.c_str()". A function declaration such as "juce::String f (int n)" is parsed
                // the same way and yields "int n", which must still pass the caller's pattern to
                // be reported.
                auto position = skipBlanks (text, end);

                if (position < text.size() && isIdentifierCharacter (text[position]))
                {
                    while (position < text.size() && isIdentifierCharacter (text[position]))
                        ++position;
                    position = skipBlanks (text, position);
                }

                if (position >= text.size() || (text[position] != '(' && text[position] != '{'))
                    return std::nullopt;

                // A bracket that never closes gives no construction.
                const auto close = closingBracket (text, position);
                if (close == std::string_view::npos)
                    return std::nullopt;

                // Returns the opening bracket's offset and the text strictly between the brackets.
                return std::pair { position, text.substr (position + 1, close - position - 1) };
            }

            static bool isCharPointerExpression (std::string_view argument)
            {
                // The whole argument must be one of the following: an expression ending in
                // .c_str(), .data() or .what(), through '.' or '->'; a call to getenv,
                // secure_getenv or strerror; an argv element; or a run of adjacent string literals
                // in which at least one begins with the '#' that blanking leaves on literals
                // holding bytes of 0x80 or above. A lone ASCII literal, blanked to quotes and
                // spaces, matches none of these.
                static const std::regex pointer (R"(^(.*(\.|->)\s*(c_str|data|what)\s*\(\s*\)|(std::|::)?(getenv|secure_getenv|strerror)\s*\(.*\)|argv\s*\[.*\]|("#[^"]*"\s*)+("[^"]*"\s*)*|("[^"]*"\s*)+"#[^"]*"(\s*"[^"]*")*)$)");
                return std::regex_match (argument.begin(), argument.end(), pointer);
            }

            void checkConstructions()
            {
                // The lookahead skips static members, so "juce::String::fromUTF8 (p)" is not taken
                // as a construction.
                static const std::regex frameworkType (R"(\bjuce::(String|File|var|Identifier|URL)\b(?!\s*::))");
                // Covers the two spellings std::filesystem::path and fs::path. The lookahead skips
                // members such as path::preferred_separator.
                static const std::regex pathType (R"((\bstd::filesystem::path|\bfs::path)\b(?!\s*::))");
                // The entire argument, commas included, must end in one of these three calls.
                static const std::regex frameworkText (R"(^.*\.\s*(toStdString|toRawUTF8|toUTF8)\s*\(\s*\)$)");

                forEachMatch (frameworkType, "juce::", [this] (const std::cmatch& match, std::size_t line)
                              {
                                  // `end` is just past the type name, where constructionArguments
                                  // starts looking.
                                  const auto end = line + static_cast<std::size_t> (match.position (0) + match.length (0));
                                  if (const auto construction = constructionArguments (end))
                                  {
                                      // Only the first argument is examined. juce::String
                                      // (p.data(), n) is reported through p.data(); juce::String
                                      // (n, p.data()) is not.
                                      const auto first = trimmed (topLevelArguments (construction->second).front());
                                      // The finding's line is the line of the opening bracket.
                                      if (! first.empty() && isCharPointerExpression (first))
                                          report (construction->first, "framework-text-from-char-pointer", "juce::" + match[1].str() + " reads a char pointer as ASCII; use juceText");
                                  } });

                forEachMatch (pathType, "path", [this] (const std::cmatch& match, std::size_t line)
                              {
                                  const auto end = line + static_cast<std::size_t> (match.position (0) + match.length (0));
                                  if (const auto construction = constructionArguments (end))
                                  {
                                      // The argument list is trimmed but not split into arguments.
                                      const auto argument = trimmed (construction->second);
                                      if (std::regex_match (argument.begin(), argument.end(), frameworkText))
                                          report (construction->first, "path-from-framework-text", "a path reads narrow text in the code page; use pathOf or pathFromUtf8");
                                  } });
            }

            /** The bodies of the functions and lambdas that return a juce::String. */
            std::vector<std::pair<std::size_t, std::size_t>> frameworkTextFunctionBodies() const
            {
                // Two shapes are matched: a declared function "juce::String name (" (the name may
                // hold "::" or "~"), and a trailing return "-> juce::String {" as written on
                // lambdas. In both, the last matched character is '(' or '{'.
                static const std::regex returning (R"(\bjuce::String\s+[\w:~]+\s*\(|->\s*juce::String\s*\{)");
                std::vector<std::pair<std::size_t, std::size_t>> bodies;

                // Without any juce::String in the file, the full-text regex scan is skipped.
                if (text.find ("juce::String") == std::string_view::npos)
                    return bodies;

                for (std::cregex_iterator match (text.data(), text.data() + text.size(), returning), end; match != end; ++match)
                {
                    // The position points at the '(' or '{' that ends the match.
                    auto position = static_cast<std::size_t> (match->position (0) + match->length (0)) - 1;

                    if (text[position] == '(')
                    {
                        const auto close = closingBracket (text, position);
                        if (close == std::string_view::npos)
                            continue;

                        // After the parameter list, the words const, noexcept, override and final
                        // are stepped over. Any other word stops the loop with the position on
                        // that word, so no '{' is found and no body is recorded. For "juce::String
                        // name() const override {" the loop reaches the '{'. A declaration ending
                        // in ';' records nothing.
                        position = skipBlanks (text, close + 1);
                        for (std::string word; position < text.size() && isIdentifierCharacter (text[position]);)
                        {
                            const auto start = position;
                            while (position < text.size() && isIdentifierCharacter (text[position]))
                                ++position;
                            word = std::string (text.substr (start, position - start));
                            if (word != "const" && word != "noexcept" && word != "override" && word != "final")
                                break;
                            position = skipBlanks (text, position);
                        }
                    }

                    // A body is stored as the offsets of its opening and closing braces.
                    if (position < text.size() && text[position] == '{')
                        if (const auto close = closingBracket (text, position); close != std::string_view::npos)
                            bodies.emplace_back (position, close);
                }

                return bodies;
            }

            void checkExceptionTexts()
            {
                // An identifier directly before the dot or arrow is required. "e.what()" matches;
                // "get().what()" does not, since ')' comes before the dot.
                static const std::regex what (R"(\b\w+\s*(\.|->)\s*what\s*\(\s*\))");

                // Avoids building the body list and scanning lines when the word never appears.
                if (text.find ("what") == std::string_view::npos)
                    return;

                // Built once per file, before the line scan, and captured by reference in the
                // callback.
                const auto bodies = frameworkTextFunctionBodies();

                forEachMatch (what, "what", [&] (const std::cmatch& match, std::size_t line)
                              {
                                  const auto start = line + static_cast<std::size_t> (match.position (0));
                                  const auto end = start + static_cast<std::size_t> (match.length (0));
                                  // `before` is the position just after the last non-blank before
                                  // the match. Zero means the match opens the text, so nothing
                                  // precedes it.
                                  const auto before = skipBlanksBack (text, start);
                                  const auto after = skipBlanks (text, end);
                                  const auto next = after < text.size() ? text[after] : '\0';

                                  if (before == 0)
                                      return;

                                  const auto previous = text[before - 1];

                                  // Three contexts are reported: a whole call argument, the right
                                  // side of a plain assignment, and a returned value. This first
                                  // branch requires what() to stand alone as an argument, between
                                  // '(' or ',' and ',' or ')'.
                                  if ((previous == '(' || previous == ',') && (next == ',' || next == ')'))
                                  {
                                      // The call's opening parenthesis is found by walking back
                                      // over any earlier nested arguments.
                                      const auto open = enclosingParenthesis (text, start);
                                      if (open == std::string_view::npos)
                                          return;

                                      // The callee is the last name component before the '(', so
                                      // for "label.setText (" or "a::setText (" it is "setText".
                                      const auto [callee, calleeStart] = identifierBefore (text, skipBlanksBack (text, open));
                                      const auto qualifier = skipBlanksBack (text, calleeStart);
                                      // Only a "juce::" written directly before the callee exempts
                                      // it. A longer qualifier such as juce::Result::fail is still
                                      // matched by its last name.
                                      const auto isFrameworkType = qualifier >= 6 && text.substr (qualifier - 6, 6) == "juce::";

                                      // `names.functions` holds the fixed framework names plus
                                      // those gathered from this file and its includes, all by
                                      // bare name.
                                      if (! callee.empty() && ! isFrameworkType && names.functions.count (callee) != 0)
                                          report (start, "exception-text-to-framework", callee + " takes a juce::String, which reads what() as ASCII; use juceText");
                                  }
                                  else if (previous == '=' && before >= 2 && std::string_view ("=!<>+-*/%&|^").find (text[before - 2]) == std::string_view::npos)
                                  {
                                      // This branch is taken when the '=' is not the second
                                      // character of ==, !=, <=, >=, += and the like. The variable
                                      // is the identifier before the '=', so "title = e.what();"
                                      // and "obj.title = e.what();" both look up "title" in the
                                      // gathered variable names.
                                      const auto [variable, variableStart] = identifierBefore (text, skipBlanksBack (text, before - 1));
                                      if (names.variables.count (variable) != 0)
                                          report (start, "exception-text-to-framework", variable + " is a juce::String, which reads what() as ASCII; use juceText");
                                  }
                                  else if (const auto [word, wordStart] = identifierBefore (text, before); word == "return" && next == ';')
                                  {
                                      // Reached when "return" directly precedes the match and ';'
                                      // directly follows what(). It reports only when the offset
                                      // lies strictly between the braces of a
                                      // juce::String-returning function or lambda found above.
                                      const auto inside = std::any_of (bodies.begin(), bodies.end(), [start] (const auto& body)
                                                                       { return body.first < start && start < body.second; });
                                      if (inside)
                                          report (start, "exception-text-to-framework", "the function returns a juce::String, which reads what() as ASCII; use juceText");
                                  } });
            }

            void checkLocaleFunctions()
            {
                // Requires std::locale, then an optional declared name, then '(' or '{' whose
                // first non-blank character is not a closer. So std::locale() and std::locale
                // loc{} are not reported, std::locale loc (name) is, and std::locale::classic()
                // matches neither this pattern nor the next.
                static const std::regex namedLocale (R"(\bstd::locale\s*(\w+\s*)?(\(|\{)\s*[^)}\s])");
                static const std::regex globalLocale (R"(\bstd::locale::global\b)");

                // Built once on first use: one regex per locale function, paired with its name for
                // use as the trigger. The character before the name must not be a word character,
                // '.' or '>'. So "obj.setlocale", "p->setlocale" and "my_setlocale" are skipped,
                // while "std::setlocale" and "::setlocale" are reported. The trailing \b keeps
                // "codecvt" from matching inside "codecvt_utf8", so each spelling is reported
                // under its own name.
                static const auto calls = []
                {
                    std::vector<std::pair<const char*, std::regex>> patterns;
                    for (const auto* function : kLocaleFunctions)
                        patterns.emplace_back (function, std::regex (std::string (R"((^|[^\w.>])(std::)?)") + function + R"(\b)"));
                    return patterns;
                }();

                // Asking which locale is set changes nothing: setlocale (category, nullptr).
                static const std::regex query (R"(^\s*\(\s*[\w:]+\s*,\s*(nullptr|NULL)\s*\))");

                for (const auto& [function, call] : calls)
                    forEachMatch (call, function, [this, function = function] (const std::cmatch& match, std::size_t line)
                                  {
                                      // `end` is just past the function name, where any argument
                                      // list begins.
                                      const auto end = line + static_cast<std::size_t> (match.position (0) + match.length (0));
                                      // At most 80 characters after the name are examined. The
                                      // query pattern is anchored at their start, so "setlocale
                                      // (LC_ALL, nullptr)" is skipped and "setlocale (LC_ALL,
                                      // name)" is reported.
                                      const auto rest = text.substr (end, std::min<std::size_t> (80, text.size() - end));

                                      if (std::string_view (function) == "setlocale" && std::regex_search (rest.begin(), rest.end(), query))
                                          return;

                                      // Adding the length of group 1 steps past the delimiter
                                      // character the pattern consumed before the name.
                                      report (line + static_cast<std::size_t> (match.position (0) + match.length (1)), "locale-conversion", std::string (function) + " depends on a locale; convert through app/Utf8Text.h"); });

                // Matched on any object by method name alone. "Case" occurs in every listed name,
                // which makes it a trigger for all of them.
                static const std::regex frameworkCase (R"(\.\s*(toUpperCase|toLowerCase|equalsIgnoreCase|compareIgnoreCase|containsIgnoreCase|startsWithIgnoreCase|endsWithIgnoreCase|indexOfIgnoreCase|lastIndexOfIgnoreCase)\s*\()");
                forEachMatch (frameworkCase, "Case", [this] (const std::cmatch& match, std::size_t line)
                              { report (line + static_cast<std::size_t> (match.position (0)), "locale-conversion", "juce::String::" + match[1].str() + " maps letter case through the locale, ASCII only under \"C\"; use textcase (app/TextCase.h)"); });

                // Both patterns share the trigger and run separately. "std::locale::global
                // (std::locale (name))" therefore gives two findings on one line.
                for (const auto* pattern : { &namedLocale, &globalLocale })
                    forEachMatch (*pattern, "locale", [this] (const std::cmatch& match, std::size_t line)
                                  { report (line + static_cast<std::size_t> (match.position (0)), "locale-conversion", "a named or global std::locale makes conversions depend on the system's locales"); });
            }

            std::string relativeFile;
            // A view into the caller's blanked text, not a copy.
            std::string_view text;
            // A reference: checkSource's copy of the names must outlive the checker.
            const FrameworkTextNames& names;
            std::vector<Finding> findings;
        };

        /** The quoted #include lines of a source, as written. */
        std::vector<std::string> quotedIncludes (const std::string& source)
        {
            // Only quoted includes are kept; angle-bracket includes never match. It runs on the
            // raw source, because blanking would turn the quoted path into spaces.
            static const std::regex include (R"x(^\s*#\s*include\s*"([^"]+)")x");
            std::vector<std::string>
                includes;
            std::istringstream lines (source);

            for (std::string line; std::getline (lines, line);)
                if (std::smatch match; std::regex_search (line, match, include))
                    includes.push_back (match[1].str());

            return includes;
        }

        bool isSourceFile (const fs::path& file)
        {
            // An exact, case-sensitive comparison, so ".CPP" or ".hxx" files are not scanned.
            const auto extension = file.extension();
            return extension == ".cpp" || extension == ".h" || extension == ".hpp" || extension == ".cc";
        }

        std::string readWholeFile (const fs::path& file)
        {
            // Binary mode keeps every byte as read, carriage returns included, so offsets agree
            // with the bytes that blanking sees.
            std::ifstream in (file, std::ios::binary);
            return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        }
    } // namespace

    // The result has the same length as the source, with every newline in place. Comment text
    // becomes spaces. The contents of string and character literals become spaces while their
    // quotes stay. A string literal holding any byte of 0x80 or above gets '#' as its first
    // character after the quote, which isCharPointerExpression looks for.
    std::string blankCommentsAndLiterals (std::string_view source)
    {
        std::string out (source);
        const auto size = source.size();
        std::size_t i = 0;

        // Newlines are kept so that line numbers computed on the result match the source.
        const auto blank = [&] (std::size_t from, std::size_t to)
        {
            for (auto k = from; k < to && k < size; ++k)
                if (out[k] != '\n')
                    out[k] = ' ';
        };

        // Marks only the first position of the range, and at most once per literal.
        const auto markIfOutsideAscii = [&] (std::size_t from, std::size_t to)
        {
            for (auto k = from; k < to; ++k)
                if (static_cast<unsigned char> (source[k]) >= 0x80)
                {
                    out[from] = '#';
                    return;
                }
        };

        while (i < size)
        {
            const auto c = source[i];

            // The newline itself is left for the next pass, so it is kept in the output.
            if (c == '/' && i + 1 < size && source[i + 1] == '/')
            {
                auto end = source.find ('\n', i);
                end = end == std::string_view::npos ? size : end;
                blank (i, end);
                i = end;
            }
            else if (c == '/' && i + 1 < size && source[i + 1] == '*')
            {
                // An unterminated block comment blanks everything to the end of the text.
                auto end = source.find ("*/", i + 2);
                end = end == std::string_view::npos ? size : end + 2;
                blank (i, end);
                i = end;
            }
            else if (c == '"' && i > 0 && source[i - 1] == 'R' && (i < 2 || ! isIdentifierCharacter (source[i - 2]) || source[i - 2] == '8' || source[i - 2] == 'L' || source[i - 2] == 'u' || source[i - 2] == 'U'))
            {
                // This branch handles raw strings. The quote follows an 'R' that stands alone or
                // follows one of the prefixes u8, L, u or U, so "fooR"..." is not raw. The
                // delimiter lies between the quote and '('. For R"x(ab)x" the terminator is )x"
                // and everything between the two quotes is blanked. With no '(' anywhere after the
                // quote, the loop stops and the rest of the text is left as it is.
                const auto open = source.find ('(', i + 1);
                if (open == std::string_view::npos)
                    break;

                const auto terminator = ")" + std::string (source.substr (i + 1, open - i - 1)) + "\"";
                auto end = source.find (terminator, open + 1);
                end = end == std::string_view::npos ? size : end;
                blank (i + 1, end + terminator.size() - 1);
                markIfOutsideAscii (i + 1, end);
                i = std::min (size, end + terminator.size());
            }
            else if (c == '"' || c == '\'')
            {
                // A quote inside a number is a digit separator: 1'000.
                if (c == '\'')
                {
                    // Walks back over identifier characters and quotes. A run that begins with a
                    // digit, as in 1'000, makes this quote a digit separator. In u8'x' the run
                    // begins with 'u', so it is a character literal.
                    auto start = i;
                    while (start > 0 && (isIdentifierCharacter (source[start - 1]) || source[start - 1] == '\''))
                        --start;
                    if (start < i && source[start] >= '0' && source[start] <= '9')
                    {
                        ++i;
                        continue;
                    }
                }

                // A backslash skips the next character, so an escaped quote does not end the
                // literal. A newline ends an unterminated literal at its line.
                auto end = i + 1;
                while (end < size && source[end] != c && source[end] != '\n')
                    end += source[end] == '\\' ? std::size_t { 2 } : std::size_t { 1 };

                // A backslash at the very end can push `end` one past the size.
                end = std::min (end, size);
                blank (i + 1, end);
                // Character literals are blanked but never marked.
                if (c == '"' && end > i + 1)
                    markIfOutsideAscii (i + 1, end);
                // Steps past the closing quote, or past the newline of an unterminated literal;
                // that newline is never blanked.
                i = end + 1;
            }
            else
            {
                ++i;
            }
        }

        return out;
    }

    void FrameworkTextNames::addFrom (std::string_view blanked)
    {
        // Functions: NAME (parameters) where a parameter is a juce::String and a type
        // stands before the name.
        for (std::size_t open = blanked.find ('('); open != std::string_view::npos; open = blanked.find ('(', open + 1))
        {
            // This pass takes every '(' in the text whose preceding identifier is not a keyword.
            const auto [name, nameStart] = identifierBefore (blanked, skipBlanksBack (blanked, open));
            if (name.empty() || isKeyword (name))
                continue;

            // Walks back over a qualifier chain, so in "void Panel::setTitle (" the start moves to
            // 'P'.
            auto qualifiedStart = nameStart;
            while (qualifiedStart >= 2 && blanked.substr (qualifiedStart - 2, 2) == "::")
                qualifiedStart = identifierBefore (blanked, qualifiedStart - 2).second;

            // At least one blank must separate the type from the name. "int*f(" is skipped because
            // no blank precedes f.
            const auto before = skipBlanksBack (blanked, qualifiedStart);
            if (before == 0 || before == qualifiedStart)
                continue;

            // The type must end in a letter, digit, '&', '*' or '>'. This rules out calls after
            // '=', '(', ',' and the like.
            const auto previous = blanked[before - 1];
            if (! isIdentifierCharacter (previous) && previous != '&' && previous != '*' && previous != '>')
                continue;

            // A keyword before the name rules out statements such as "return f (" and "new T (".
            if (const auto [word, wordStart] = identifierBefore (blanked, before); isKeyword (word))
                continue;

            // For "void setTitle (const juce::String& t)" this adds the bare name "setTitle".
            const auto close = closingBracket (blanked, open);
            if (close != std::string_view::npos && holdsFrameworkTextParameter (blanked.substr (open + 1, close - open - 1)))
                functions.insert (name);
        }

        // std::function objects that take a juce::String.
        for (auto start = blanked.find ("std::function"); start != std::string_view::npos; start = blanked.find ("std::function", start + 1))
        {
            // 13 is the length of "std::function"; a '<' must follow it after blanks.
            const auto open = skipBlanks (blanked, start + 13);
            if (open >= blanked.size() || blanked[open] != '<')
                continue;

            const auto close = closingBracket (blanked, open);
            if (close == std::string_view::npos)
                continue;

            // The signature runs from '<' up to but not including the matching '>'. A juce::String
            // anywhere in it, return type included, counts.
            const auto signature = blanked.substr (open, close - open);
            const auto nameStart = skipBlanks (blanked, close + 1);
            auto nameEnd = nameStart;
            while (nameEnd < blanked.size() && isIdentifierCharacter (blanked[nameEnd]))
                ++nameEnd;

            // For "std::function<void (const juce::String&)> onChange;" the member name onChange
            // is recorded as a function.
            if (signature.find ("juce::String") != std::string_view::npos && nameEnd > nameStart)
                functions.insert (std::string (blanked.substr (nameStart, nameEnd - nameStart)));
        }

        // Variables and members, not parameters.
        static const std::regex variable (R"(\bjuce::String\s+(\w+)\s*(;|=[^=]|\{))");

        // Skips the variable regex on files without juce::String. The function passes above have
        // already run.
        if (blanked.find ("juce::String") == std::string_view::npos)
            return;

        // The variable pattern needs juce::String, a name, then ';', '=' not followed by '=', or
        // '{'.
        for (std::cregex_iterator match (blanked.data(), blanked.data() + blanked.size(), variable), end; match != end; ++match)
        {
            // Matches that follow '(' or ',' are parameters and are skipped. "juce::String title;"
            // adds "title", while "void f (juce::String t = {})" adds nothing.
            const auto before = skipBlanksBack (blanked, static_cast<std::size_t> (match->position (0)));
            if (before == 0 || (blanked[before - 1] != '(' && blanked[before - 1] != ','))
                variables.insert ((*match)[1].str());
        }
    }

    // A set union, so repeated names collapse.
    void FrameworkTextNames::addAll (const FrameworkTextNames& other)
    {
        functions.insert (other.functions.begin(), other.functions.end());
        variables.insert (other.variables.begin(), other.variables.end());
    }

    // Works on a copy, so the caller's names stay without the framework list.
    std::vector<Finding> checkSource (const std::string& relativeFile, std::string_view blanked, const FrameworkTextNames& names)
    {
        // The fixed framework names are added here, not in addFrom, so they take part only in the
        // checks.
        FrameworkTextNames withFramework = names;
        withFramework.functions.insert (kFrameworkTextFunctions.begin(), kFrameworkTextFunctions.end());
        return SourceChecker (relativeFile, blanked, withFramework).run();
    }

    // Walks the folders depth-first with an explicit stack. Folder symlinks are not followed, and
    // folders whose names start with '.' are skipped.
    std::vector<Finding> checkTree (const fs::path& sourceRoot)
    {
        // `includes` holds the raw quoted include paths; `names` holds what addFrom found in this
        // file alone.
        struct Source
        {
            std::string relative;
            std::string blanked;
            std::vector<std::string> includes;
            FrameworkTextNames names;
        };

        // Keyed by relative path, so files are checked in path order.
        std::map<std::string, Source> sources;
        std::vector<fs::path> folders { sourceRoot };

        while (! folders.empty())
        {
            const auto folder = folders.back();
            folders.pop_back();

            // A folder holding CMakeCache.txt is skipped whole, the root included.
            if (fs::exists (folder / "CMakeCache.txt"))
                continue;

            for (const auto& entry : fs::directory_iterator (folder))
            {
                const auto name = utf8Of (entry.path().filename());

                if (entry.is_directory() && ! entry.is_symlink())
                {
                    if (! name.starts_with ("."))
                        folders.push_back (entry.path());
                }
                else if (entry.is_regular_file() && isSourceFile (entry.path()))
                {
                    const auto text = readWholeFile (entry.path());
                    // Includes are read from the raw text and names from the blanked text. The key
                    // uses forward slashes whatever the platform.
                    Source source { genericUtf8Of (entry.path().lexically_relative (sourceRoot)), blankCommentsAndLiterals (text), quotedIncludes (text), {} };
                    source.names.addFrom (source.blanked);
                    // emplace leaves an existing entry in place when the key repeats.
                    sources.emplace (source.relative, std::move (source));
                }
            }
        }

        // The names of a file and of the project headers it includes, directly or not.
        const auto namesSeenBy = [&] (const Source& source)
        {
            // This lambda follows includes transitively. A visited set stops cycles and repeats,
            // and every reached file, header or not, adds its names.
            FrameworkTextNames names;
            std::set<std::string> visited;
            std::vector<const Source*> pending { &source };

            while (! pending.empty())
            {
                const auto* current = pending.back();
                pending.pop_back();

                if (! visited.insert (current->relative).second)
                    continue;

                names.addAll (current->names);
                // The including file's folder, used for includes that are not relative to the
                // root.
                const auto folder = pathFromUtf8 (current->relative).parent_path();

                for (const auto& include : current->includes)
                {
                    // Resolution tries the source root first, then the including file's folder,
                    // normalized. For "app/Panel.cpp" including "Utf8Paths.h", the second lookup
                    // finds "app/Utf8Paths.h". An include that matches no scanned file is ignored.
                    auto found = sources.find (include);
                    if (found == sources.end())
                        found = sources.find (genericUtf8Of ((folder / pathFromUtf8 (include)).lexically_normal()));
                    if (found != sources.end())
                        pending.push_back (&found->second);
                }
            }

            return names;
        };

        std::vector<Finding> findings;

        for (const auto& [relative, source] : sources)
        {
            // Platform files still lend their names to files that include them, but produce no
            // findings of their own.
            if (isSystemSource (relative))
                continue;

            // Each file's findings arrive sorted by line, and files follow map order, so the
            // result is grouped by file.
            auto found = checkSource (relative, source.blanked, namesSeenBy (source));
            findings.insert (findings.end(), std::make_move_iterator (found.begin()), std::make_move_iterator (found.end()));
        }

        return findings;
    }
} // namespace kalvor::textconversions
