/*
 * Reads, checks, repairs and writes the clean mix JSON file. Every entry point resolves the path
 * first. Every write goes through writeValidated(), which runs validate() before
 * writeAtomically(), so text that fails validation is never written. validate() throws the local
 * ValidationError; loadOrRepair() and ensureFile() catch it, back up the broken file and put the
 * embedded template in its place. Any other failure, such as an unreadable file or a failed
 * backup, passes to the caller.
 */
#include "app/CleanMix.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/TargetTemporaryFile.h"
#include "app/Utf8Text.h"

#include <BinaryData.h>
#include <algorithm>
#include <chrono>
#include <juce_core/juce_core.h>
#include <optional>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <stdexcept>
#include <system_error>

namespace
{
    /** A mix text that is not a clean mix document. Only this failure makes an existing
        file count as broken and be repaired; every other failure propagates. */
    class ValidationError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    std::string quoted (const std::filesystem::path& path)
    {
        return "'" + cleanmix::displayPath (path) + "'";
    }

    // Appends the system's text only when the code holds an error, so a status call that succeeded
    // adds nothing.
    std::string withSystemError (std::string message, const std::error_code& error)
    {
        if (error)
            message += ": " + error.message();
        return message;
    }
} // namespace

namespace cleanmix
{
    std::string displayPath (const std::filesystem::path& path)
    {
        auto text = kalvor::studio::utf8Of (path);
        // So C:\mix\clean.mix.json is shown as C:/mix/clean.mix.json.
        std::replace (text.begin(), text.end(), '\\', '/');
        return text;
    }

    std::filesystem::path resolvePath (const std::filesystem::path& path)
    {
        if (path.empty())
            throw std::runtime_error ("clean mix path is empty");

        // An absolute path only loses its dot segments and repeated separators; the disk is not
        // touched.
        if (path.is_absolute())
            return path.lexically_normal();

        std::error_code error;
        // A relative path is joined to the working folder first. With /work as that folder,
        // mix/../clean.mix.json resolves to /work/clean.mix.json.
        const auto absolute = std::filesystem::absolute (path, error);
        if (error)
            throw std::runtime_error ("cannot resolve clean mix path " + quoted (path) + ": " + error.message());

        return absolute.lexically_normal();
    }

    bool fileExists (const std::filesystem::path& path)
    {
        std::error_code error;
        const auto status = std::filesystem::status (path, error);

        // The missing case is tested before the error code, so a missing entry gives false
        // whatever error status came with it.
        if (status.type() == std::filesystem::file_type::not_found)
            return false;

        if (error)
            throw std::runtime_error ("cannot inspect clean mix file " + quoted (path) + ": " + error.message());

        return true;
    }

    std::string readFile (const std::filesystem::path& path)
    {
        // Only a regular file is opened (a FIFO would wait for a writer), and only one of a
        // document's size is read.
        auto content = kalvor::studio::readRegularFile (path, kalvor::studio::largestJsonFile);

        if (content.access == kalvor::studio::FileAccess::notARegularFile)
            throw std::runtime_error ("cannot open clean mix file for reading: " + quoted (path));

        // Once the non-regular case is handled, any access result other than readable is reported
        // as a read failure.
        if (content.access != kalvor::studio::FileAccess::readable)
            throw std::runtime_error ("cannot read clean mix file: " + quoted (path));

        return std::move (content.bytes);
    }

    void validate (std::string_view text, const std::string& context)
    {
        const auto prefix = "invalid clean mix JSON at '" + context + "': ";

        // The length-taking parse reads a memory stream that skips a UTF-8 byte-order
        // mark; offsets count from the first byte of the text.
        rapidjson::Document document;
        // A non-empty result from the parse helper describes a problem in the text. It is reported
        // before the parse error state is looked at.
        if (const auto hazard = kalvor::studio::parseJsonText<rapidjson::kParseCommentsFlag> (document, text); ! hazard.empty())
            throw ValidationError (prefix + "the text " + hazard);

        if (document.HasParseError())
            throw ValidationError (prefix + "parse error at offset " + std::to_string (document.GetErrorOffset()) + ": "
                                   + rapidjson::GetParseError_En (document.GetParseError()));

        if (! document.IsObject())
            throw ValidationError (prefix + "root must be an object");

        // Looks a member up and applies the given type test to it, so a missing member and a
        // member of the wrong type fail alike.
        const auto isMember = [&document] (const char* name, bool (rapidjson::Value::*test)() const)
        {
            const auto found = document.FindMember (name);
            return found != document.MemberEnd() && (found->value.*test)();
        };

        // Members are checked in this order, and only the first failure is reported.
        if (! isMember ("inputs", &rapidjson::Value::IsArray))
            throw ValidationError (prefix + "'inputs' must be an array");

        if (! isMember ("outputs", &rapidjson::Value::IsArray))
            throw ValidationError (prefix + "'outputs' must be an array");

        if (! isMember ("recorder", &rapidjson::Value::IsObject))
            throw ValidationError (prefix + "'recorder' must be an object");
    }

    const std::string& embeddedTemplate()
    {
        // A failed first use throws out of the initialiser and is tried again next time.
        static const std::string text = []
        {
            std::string bytes (BinaryData::clean_mix_json, static_cast<size_t> (BinaryData::clean_mix_jsonSize));
            validate (bytes, "embedded clean mix template");
            return bytes;
        }();

        return text;
    }

    void backUpInvalidFile (const std::filesystem::path& path)
    {
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
        const auto uuid = juce::Uuid().toString().toStdString(); // version 4, 32 lower-case hex digits
        // With no overwrite option, the copy fails if the name already exists. The millisecond
        // time plus a fresh UUID keeps names apart, so two backups in the same millisecond still
        // differ.
        const auto backup = path.parent_path() / ("clean.mix.invalid-" + std::to_string (milliseconds) + "-" + uuid + ".json");

        std::error_code error;
        if (! std::filesystem::copy_file (path, backup, std::filesystem::copy_options::none, error) || error)
            throw std::runtime_error ("cannot back up invalid clean mix file " + quoted (path) + " to " + quoted (backup) + ": " + error.message());
    }

    void writeAtomically (const std::filesystem::path& target, std::string_view text)
    {
        const auto parent = target.parent_path();
        std::error_code error;
        // A missing parent folder is refused before anything is created; the status error, if any,
        // is added to the message.
        if (! std::filesystem::is_directory (std::filesystem::status (parent, error)))
            throw std::runtime_error (withSystemError ("clean mix parent directory does not exist: " + quoted (parent), error));

        // An existing entry that is not a regular file, such as a folder, stops the write here.
        if (fileExists (target) && ! std::filesystem::is_regular_file (std::filesystem::status (target, error)))
            throw std::runtime_error (withSystemError ("clean mix target is not a regular file: " + quoted (target), error));

        // Also removes what killed writes of this file left behind.
        kalvor::studio::TargetTemporaryFile temporary (juce::File (kalvor::studio::juceText (displayPath (target))),
                                                       kalvor::studio::TargetTemporaryFile::Name::plain);
        const auto temporaryPath = temporary.getFile().getFullPathName().toStdString();
        const auto forTarget = "' for target " + quoted (target);

        {
            // The inner block ends the stream, closing the temporary file, before the rename
            // below.
            juce::FileOutputStream out (temporary.getFile(), 32768);

            if (out.failedToOpen())
                throw std::runtime_error ("cannot create temporary clean mix file '" + temporaryPath + forTarget + ": "
                                          + out.getStatus().getErrorMessage().toStdString());

            if (! out.write (text.data(), text.size()))
                throw std::runtime_error ("cannot write temporary clean mix file '" + temporaryPath + forTarget);

            out.flush();

            // The stream's flush does not report a short write (a full disk, a file size
            // limit), so compare what reached the file with what was given.
            const auto written = temporary.getFile().getSize();
            // For example, 1000 bytes given and 600 on disk give "only 600 of 1000 bytes were
            // written". A stream error takes precedence over this size message.
            if (out.getStatus().failed() || written != static_cast<juce::int64> (text.size()))
            {
                const auto reason = out.getStatus().failed() ? out.getStatus().getErrorMessage().toStdString()
                                                             : "only " + std::to_string (written) + " of " + std::to_string (text.size()) + " bytes were written";
                throw std::runtime_error ("cannot flush temporary clean mix file '" + temporaryPath + forTarget + ": " + reason);
            }
        }

        // Only this rename changes the target; every failure above leaves it as it was.
        if (! temporary.replaceTarget())
            throw std::runtime_error ("cannot atomically replace clean mix file " + quoted (target) + " with temporary file '" + temporaryPath + "'");
    }

    void writeValidated (const std::filesystem::path& path, std::string_view text)
    {
        const auto resolved = resolvePath (path);
        // The message context is the resolved path, so it names the file that would be written.
        validate (text, displayPath (resolved));
        writeAtomically (resolved, text);
    }

    std::string loadOrRepair (const std::filesystem::path& path)
    {
        const auto resolved = resolvePath (path);

        // A missing file goes straight to writing the template.
        if (fileExists (resolved))
        {
            auto text = readFile (resolved);

            try
            {
                validate (text, displayPath (resolved));
                // A valid file is returned exactly as read and is not rewritten.
                return text;
            }
            catch (const ValidationError&)
            {
                // After the backup, control falls through to overwrite the invalid file with the
                // template.
                backUpInvalidFile (resolved);
            }
        }

        const auto& mixTemplate = embeddedTemplate();
        writeValidated (resolved, mixTemplate);
        return mixTemplate;
    }

    void ensureFile (const std::filesystem::path& path)
    {
        const auto resolved = resolvePath (path);
        // The template is fetched before the file is looked at, so a template that fails
        // validation throws before any backup is made.
        const auto& mixTemplate = embeddedTemplate();

        if (fileExists (resolved))
        {
            try
            {
                validate (readFile (resolved), displayPath (resolved));
            }
            catch (const ValidationError&)
            {
                backUpInvalidFile (resolved);
            }
        }

        // The template is written in every case, even over a file that passed validation.
        writeValidated (resolved, mixTemplate);
    }
} // namespace cleanmix
