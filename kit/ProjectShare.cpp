/*
 * Builds a share folder for one kit in two phases, planning and then writing. Planning parses the
 * kit, resolves every sound-project, audio and picture reference, and opens each file once to
 * judge it. The plan records which file was opened (SharePlan::judged), what to copy, which JSON
 * values to rewrite and which to empty. Places below "files", path-length checks and the byte
 * total are all worked out before any folder exists, so a refusal at that stage leaves nothing on
 * disk. The writing phase copies each file only if it is still the judged one, then rewrites the
 * references and writes the kit and project documents. The plan's JSON pointers lead into the kit
 * document and the parsed project documents, so those documents must stay alive until the writing
 * is done.
 */
#include "kit/ProjectShare.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/Utf8Text.h"
#include "app/WindowsPathLength.h"
#include "app/platform/FileEntries.h"
#include "kit/KitFileUtilities.h"
#include "kit/PictureFiles.h"
#include "kit/TemporaryFolder.h"
#include "sound/AudioFileReading.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <stdexcept>
#include <string_view>

namespace ProjectShare
{
    namespace
    {
        using kalvor::studio::genericUtf8Of;
        using Extensions = std::span<const std::string_view>;

        // What may be copied out of this computer from outside the kit folder, by the
        // extension (any letter case) of the file a reference finally leads to.
        constexpr std::array<std::string_view, 1> soundProjectExtensions { ".k-studio" };
        // Matched against the lower-cased extension of the canonical path, so "take.WAV" counts
        // but a link named "take.wav" that leads to "take.txt" does not.
        constexpr std::array<std::string_view, 6> audioFileExtensions { ".wav", ".wave", ".flac", ".aif", ".aiff", ".ogg" };

        // Builds a message such as "invalid kit file (expected an object): <kit path>"; every
        // structural refusal of the kit goes through here.
        [[noreturn]] void invalidKit (const std::string& reason, const std::filesystem::path& kitFile)
        {
            throw std::runtime_error ("invalid kit file (" + reason + "): " + genericUtf8Of (kitFile));
        }

        // Each byte passes through unsigned char so std::tolower never sees a negative value for a
        // UTF-8 byte above 127; the extension lists are lower-case ASCII, so only ASCII letters
        // need folding.
        std::string lowerCase (std::string text)
        {
            std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                            { return static_cast<char> (std::tolower (c)); });
            return text;
        }

        /** Tells whether a referenced file belongs to the kit: it lies inside the kit's
            folder, or it is the kind of file the reference is for. Symbolic links are
            followed first, so a link cannot dress another file up. */
        class KitMembership
        {
        public:
            // The folder is made canonical once, so isInside always compares a canonical file path
            // against a canonical folder.
            explicit KitMembership (const std::filesystem::path& kitFolder)
                : folder (kalvor::studio::platform::weaklyCanonical (kitFolder))
            {
            }

            // A file inside the kit folder belongs whatever its kind; outside it, only the
            // extension after links are followed decides. For example, "/elsewhere/Kick.FLAC"
            // checked against audioFileExtensions lowers to ".flac" and belongs.
            bool belongs (const std::filesystem::path& file, Extensions extensions) const
            {
                if (isInside (file))
                    return true;

                const auto extension = lowerCase (genericUtf8Of (kalvor::studio::platform::weaklyCanonical (file).extension()));
                return std::find (extensions.begin(), extensions.end(), extension) != extensions.end();
            }

            /** True when the file, its links followed, lies inside the kit's folder. */
            bool isInside (const std::filesystem::path& file) const
            {
                return kalvor::studio::isWithinFolder (kalvor::studio::platform::weaklyCanonical (file), folder);
            }

        private:
            // The kit's folder with links followed; fixed for the membership's lifetime.
            std::filesystem::path folder;
        };

        /** What a file of the copy list was when it was judged: the copy must read the very
            same file, whatever its path leads to by then. */
        struct JudgedFile
        {
            // Which file was opened when judged; copyJudgedFile compares a fresh open against this
            // to detect a path that now leads elsewhere.
            kalvor::studio::platform::FileIdentity identity;
            // Byte size at judging; totalSize adds these up to scale copy progress.
            std::uint64_t size = 0;
        };

        /** The working sets of one share, ordered by path. */
        struct SharePlan
        {
            // Resolved source paths; being a set, a file named by several references is placed and
            // copied once.
            std::set<std::filesystem::path> copyList;
            // Parsed once per project path; the key also tells planSoundProject not to read a
            // project again.
            std::map<std::filesystem::path, std::unique_ptr<rapidjson::Document>> soundProjects;
            std::set<std::filesystem::path> audioFiles;
            // Points into the kit document; one entry per reference, so two articulations naming
            // the same project are both rewritten.
            std::vector<std::pair<rapidjson::Value*, std::filesystem::path>> references; ///< rewritten to the copy
            // Also points into the kit document; these become empty strings in the shared kit.
            std::vector<rapidjson::Value*> emptiedReferences; ///< pictures left out
            std::vector<std::filesystem::path> skippedFiles;
            // A later judging of the same path overwrites the earlier entry.
            std::map<std::filesystem::path, JudgedFile> judged;
            // Filled by placeFiles; every copy-list path gets exactly one destination.
            Places places;
        };

        /** Opens a file to judge it, and keeps which file it is; null when it does not open
            as a regular file of at most `sizeLimit` bytes. */
        std::unique_ptr<kalvor::studio::RegularFileStream> openToJudge (SharePlan& plan, const std::filesystem::path& file, std::uintmax_t sizeLimit)
        {
            // Records identity and size only when the file opened within the limit; a null result
            // leaves the plan untouched.
            auto opened = kalvor::studio::openRegularFile (file, sizeLimit);

            if (opened.stream != nullptr)
                plan.judged[file] = { opened.stream->file().identity(), opened.stream->file().size() };

            return std::move (opened.stream);
        }

        // Relies on readKitReferences having run first: that call has already thrown unless
        // "instruments" is an array of objects, so GetArray and FindMember here act on checked
        // values.
        std::vector<rapidjson::Value*> instrumentPictureReferences (rapidjson::Value& kit, const std::filesystem::path& kitFile)
        {
            std::vector<rapidjson::Value*> references;

            const auto instruments = kit.FindMember ("instruments");
            if (instruments == kit.MemberEnd())
                return references;

            for (auto& instrument : instruments->value.GetArray())
            {
                const auto imagePath = instrument.FindMember ("imagePath");
                if (imagePath == instrument.MemberEnd())
                    continue;

                if (! imagePath->value.IsString())
                    invalidKit ("instrument imagePath must be a string", kitFile);

                // An empty imagePath is left as it is; it is neither copied nor reported as
                // skipped.
                if (imagePath->value.GetStringLength() > 0)
                    references.push_back (&imagePath->value);
            }

            return references;
        }

        // Resolves one sound-project reference, refuses files that neither lie in the kit folder
        // nor are sound projects, and, the first time a project path is seen, parses it and
        // collects its audio files.
        void planSoundProject (SharePlan& plan, rapidjson::Value& reference, const std::filesystem::path& kitFile, const KitMembership& membership)
        {
            const auto project = resolveReference (kitFile, kalvor::studio::jsonStringOf (reference));
            requireRegularFile (project, "referenced sound file");

            if (! membership.belongs (project, soundProjectExtensions))
                throw std::runtime_error ("referenced sound file is outside the kit folder and not a sound project: " + genericUtf8Of (project));

            plan.copyList.insert (project);
            plan.references.emplace_back (&reference, project);

            // A project already parsed has its reference recorded above but is not read or judged
            // again.
            if (plan.soundProjects.contains (project))
                return;

            // The JSON is read from this same judged stream, so the document parsed is the file
            // whose identity was recorded.
            const auto opened = openToJudge (plan, project, kalvor::studio::largestJsonFile);
            if (opened == nullptr)
                throw std::runtime_error ("cannot open sound file: " + genericUtf8Of (project));

            auto document = readJsonDocument (*opened, project, "sound file");

            // FindMember is only called on an object; otherwise an empty iterator stands in and
            // the object test below throws.
            const auto audioFiles = document->IsObject() ? document->FindMember ("audioFiles") : rapidjson::Value::MemberIterator();
            if (! document->IsObject() || audioFiles == document->MemberEnd() || ! audioFiles->value.IsArray())
                throw std::runtime_error ("invalid sound file (missing audioFiles array): " + genericUtf8Of (project));

            // Audio entries resolve beside the project first, then beside the kit, and merge into
            // one set for all projects.
            collectAudioFiles (project, kitFile.parent_path(), audioFiles->value, plan.audioFiles);
            plan.soundProjects.emplace (project, std::move (document));
        }

        /** Throws unless the file opens as audio the way the importer opens a recording. */
        void requireReadableAudio (SharePlan& plan, const std::filesystem::path& file)
        {
            // A fresh format manager with the basic formats, so the check accepts what those
            // registered readers decode.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();

            auto opened = openToJudge (plan, file, kalvor::studio::anySize);

            // The judged stream is handed over to the audio opener, so the decoding check reads
            // the very file that was judged.
            if (opened == nullptr || audiofiles::OpenedAudioFile::open (std::move (opened), kalvor::studio::fileOf (file), formats) == nullptr)
                throw std::runtime_error (genericUtf8Of (file.filename()) + " is not an audio file Studio can read");
        }

        // A missing picture file still ends the share through requireRegularFile; only one that
        // exists but fails to open, is too large or does not decode is skipped and its reference
        // emptied.
        void planPicture (SharePlan& plan, rapidjson::Value& reference, const std::filesystem::path& kitFile, const std::string& what)
        {
            const auto picture = resolveReference (kitFile, kalvor::studio::jsonStringOf (reference));
            requireRegularFile (picture, what);

            // Whatever file the reference leads to, inside the kit folder or out, goes into
            // the share only when it is a picture that decodes, of a size the studio takes.
            bool ships = false;
            if (const auto opened = openToJudge (plan, picture, picturefiles::largestFile))
            {
                juce::BufferedInputStream stream (*opened, 8192);
                // Decoding the whole picture, not just its header, decides whether it ships.
                ships = picturefiles::decode (stream).isValid();
            }

            if (ships)
            {
                plan.copyList.insert (picture);
                plan.references.emplace_back (&reference, picture);
            }
            else
            {
                plan.skippedFiles.push_back (picture);
                plan.emptiedReferences.push_back (&reference);
            }
        }

        // Maps each copy-list file to its place under "files", keeping its path below the deepest
        // common folder. For example, "/a/audio/y.wav" and "/a/kit/s/x.k-studio" share "/a", so
        // they go to "<share>/files/audio/y.wav" and "<share>/files/kit/s/x.k-studio".
        void placeFiles (SharePlan& plan, const std::filesystem::path& shareFolder)
        {
            if (plan.copyList.empty())
                return;

            const auto root = commonRoot (plan.copyList);

            for (const auto& file : plan.copyList)
            {
                const auto relative = kalvor::studio::lexicallyRelative (file, root);
                // A relative path that is empty, absolute or starting with ".." would put the file
                // outside "files", so the share is refused instead.
                if (relative.empty() || ! relative.is_relative() || *relative.begin() == "..")
                    throw std::runtime_error ("cannot preserve project path: " + genericUtf8Of (file));

                plan.places.emplace (file, shareFolder / "files" / relative);
            }
        }

        /** Every file of the share, and every folder made for one, must have a path that
            Windows opens. */
        void refuseTooLongPaths (const SharePlan& plan, const std::filesystem::path& sharedKit)
        {
            namespace windowspaths = kalvor::studio::windowspaths;
            const std::string tooLong = "The share folder path is too long for Windows. Share the kit into a shorter folder location and try again: ";

            // Folders get windowspaths::folderReserve of headroom and files none, since entries
            // are still to be created inside folders.
            windowspaths::requireWithinLimit (sharedKit.parent_path(), windowspaths::folderReserve, tooLong);
            windowspaths::requireWithinLimit (sharedKit, 0, tooLong);

            for (const auto& [file, place] : plan.places)
            {
                windowspaths::requireWithinLimit (place.parent_path(), windowspaths::folderReserve, tooLong);
                windowspaths::requireWithinLimit (place, 0, tooLong);
            }
        }

        /** The sizes of the files on the copy list, as they were when judged. */
        std::uint64_t totalSize (const SharePlan& plan)
        {
            // Every copy-list file has been judged: projects in planSoundProject, audio files in
            // create, pictures in planPicture; at() would throw if one were missing.
            std::uint64_t total = 0;

            for (const auto& file : plan.copyList)
                total += plan.judged.at (file).size;

            return total;
        }

        /** Copies a file of the copy list from the file that was judged, and only from it. */
        void copyJudgedFile (const SharePlan& plan, const std::filesystem::path& file, const std::filesystem::path& place, const std::function<void (std::uint64_t)>& onChunk)
        {
            // Opens the path again rather than reusing the judging stream; the identity check
            // below ensures the copy reads the same file.
            const auto opened = kalvor::studio::openRegularFile (file, kalvor::studio::anySize);

            if (opened.stream == nullptr)
                throw std::runtime_error ("cannot copy project file: " + genericUtf8Of (file));

            if (opened.stream->file().identity() != plan.judged.at (file).identity)
                throw std::runtime_error ("project file changed while sharing: " + genericUtf8Of (file));

            copyFile (*opened.stream, file, place, onChunk);
        }

        // Creates exactly the share folder, which from then on is removed again unless the
        // share completes.
        kalvor::studio::TemporaryFolder createShareFolder (const std::filesystem::path& shareFolder)
        {
            try
            {
                // The folder object removes what it made unless release is called, which create
                // does only after everything is written.
                return kalvor::studio::TemporaryFolder (shareFolder);
            }
            catch (const std::filesystem::filesystem_error&)
            {
                // std::filesystem::filesystem_error derives from std::runtime_error, so this catch
                // must come first to pass it on unchanged instead of having it reworded below.
                throw;
            }
            catch (const std::runtime_error&)
            {
                throw std::runtime_error ("cannot create share folder: " + genericUtf8Of (shareFolder));
            }
        }

        void setText (rapidjson::Value& value, const std::string& text, rapidjson::Document::AllocatorType& allocator)
        {
            // The allocator copies the text into the document, so the temporary std::string may go
            // away afterwards.
            value.SetString (text.c_str(), static_cast<rapidjson::SizeType> (text.size()), allocator);
        }
    } // namespace

    // Two layouts are accepted, and never both at once. The legacy "sounds" array is lenient and
    // skips non-objects and missing or non-text paths. The "instruments" layout is strict: every
    // instrument needs an articulations array and every articulation a soundPath string. In both
    // layouts only non-empty texts are returned.
    std::vector<rapidjson::Value*> readKitReferences (rapidjson::Value& kit, const std::filesystem::path& kitFile)
    {
        if (! kit.IsObject())
            invalidKit ("expected an object", kitFile);

        std::vector<rapidjson::Value*> references;
        const auto instruments = kit.FindMember ("instruments");

        if (instruments == kit.MemberEnd())
        {
            const auto sounds = kit.FindMember ("sounds");
            if (sounds == kit.MemberEnd() || ! sounds->value.IsArray())
                invalidKit ("missing instruments or legacy sounds array", kitFile);

            for (auto& sound : sounds->value.GetArray())
            {
                if (! sound.IsObject())
                    continue;

                const auto path = sound.FindMember ("path");
                if (path != sound.MemberEnd() && path->value.IsString() && path->value.GetStringLength() > 0)
                    references.push_back (&path->value);
            }

            return references;
        }

        if (kit.HasMember ("sounds"))
            invalidKit ("contains both instruments and legacy sounds", kitFile);

        if (! instruments->value.IsArray())
            invalidKit ("instruments must be an array", kitFile);

        for (auto& instrument : instruments->value.GetArray())
        {
            const auto articulations = instrument.IsObject() ? instrument.FindMember ("articulations") : rapidjson::Value::MemberIterator();
            if (! instrument.IsObject() || articulations == instrument.MemberEnd() || ! articulations->value.IsArray())
                invalidKit ("each instrument must contain an articulations array", kitFile);

            for (auto& articulation : articulations->value.GetArray())
            {
                const auto soundPath = articulation.IsObject() ? articulation.FindMember ("soundPath") : rapidjson::Value::MemberIterator();
                if (! articulation.IsObject() || soundPath == articulation.MemberEnd() || ! soundPath->value.IsString())
                    invalidKit ("each articulation must contain a soundPath string", kitFile);

                if (soundPath->value.GetStringLength() > 0)
                    references.push_back (&soundPath->value);
            }
        }

        return references;
    }

    Result create (const std::filesystem::path& kitFile,
                   const std::filesystem::path& shareFolder,
                   const std::function<void (double)>& progress)
    {
        // Lets every fixed milestone call the callback only when one was given.
        const auto report = [&progress] (double fraction)
        {
            if (progress)
                progress (fraction);
        };

        report (0.0);

        const auto kit = resolvePath (kitFile);
        auto share = resolvePath (shareFolder);

        // "Parent/Shared/" names the folder Shared, not an empty name inside it.
        if (share.filename().empty() && share.has_relative_path())
            share = share.parent_path();

        requireRegularFile (kit, "kit file");

        std::error_code error;
        // Anything at the path, or an error while looking, refuses the share; only a confirmed
        // missing entry may go ahead.
        if (kalvor::studio::platform::entryKind (share, error) != kalvor::studio::platform::EntryKind::missing || error)
            throw std::runtime_error ("share folder already exists: " + genericUtf8Of (share));

        const auto parent = share.parent_path();
        // The parent must already be a folder, because only the share folder itself is created.
        if (! std::filesystem::is_directory (std::filesystem::status (parent, error)) || error)
            throw std::runtime_error ("share folder parent does not exist: " + genericUtf8Of (parent));

        auto document = readJsonDocument (kit, "kit file");
        // Validates the kit's structure before instrumentPictureReferences walks the same
        // instruments.
        const auto soundReferences = readKitReferences (*document, kit);
        const auto pictureReferences = instrumentPictureReferences (*document, kit);

        const KitMembership membership (kit.parent_path());
        SharePlan plan;

        for (auto* reference : soundReferences)
            planSoundProject (plan, *reference, kit, membership);

        // Each audio file is judged once even when several projects use it, because
        // plan.audioFiles is a set.
        for (const auto& audioFile : plan.audioFiles)
        {
            if (! membership.belongs (audioFile, audioFileExtensions))
                throw std::runtime_error ("referenced audio file is outside the kit folder and not an audio file: " + genericUtf8Of (audioFile));

            // A file outside the kit that merely has an audio file's name is checked as an
            // export would read it.
            if (! membership.isInside (audioFile))
                requireReadableAudio (plan, audioFile);
            else if (openToJudge (plan, audioFile, kalvor::studio::anySize) == nullptr)
                throw std::runtime_error ("cannot get project file size: " + genericUtf8Of (audioFile));

            // Added only after being judged, so totalSize and copyJudgedFile always find it.
            plan.copyList.insert (audioFile);
        }

        for (auto* reference : pictureReferences)
            planPicture (plan, *reference, kit, "referenced instrument picture");

        // An absent, non-text or empty kit picture is left as it is without a message.
        if (const auto picture = document->FindMember ("picture");
            picture != document->MemberEnd() && picture->value.IsString() && picture->value.GetStringLength() > 0)
            planPicture (plan, picture->value, kit, "referenced kit picture");

        // Placing, path checks and the total all run before the share folder is created, so their
        // refusals leave nothing behind.
        placeFiles (plan, share);
        refuseTooLongPaths (plan, share / kit.filename());
        const auto total = totalSize (plan);

        report (0.05);

        // From here on any exception, including one thrown by the progress callback, removes the
        // share folder.
        auto folder = createShareFolder (share);
        std::uint64_t copied = 0;

        for (const auto& file : plan.copyList)
        {
            const auto& place = plan.places.at (file);
            // May throw std::filesystem::filesystem_error, which leaves create as it is.
            std::filesystem::create_directories (place.parent_path());

            copyJudgedFile (plan, file, place, [&] (std::uint64_t bytes)
                            {
                          copied += bytes;
                          // Copying fills 0.05 to 0.95 by bytes: with 200 bytes in all, 100 copied
                          // reports 0.05 + 0.9 × 0.5 = 0.5. With a total of zero no progress is
                          // reported between 0.05 and 1.
                          if (progress && total != 0)
                              progress (static_cast<double> (copied) * 0.9 / static_cast<double> (total) + 0.05); });
        }

        const auto sharedKit = share / kit.filename();
        auto& allocator = document->GetAllocator();

        // References are made relative to the share folder, where the shared kit lies; a project
        // placed at "<share>/files/kit/s/x.k-studio" becomes "files/kit/s/x.k-studio".
        for (const auto& [reference, file] : plan.references)
            setText (*reference, relativeReference (plan.places.at (file), share), allocator);

        for (auto* reference : plan.emptiedReferences)
            setText (*reference, {}, allocator);

        // The kit is written only after all copies succeeded, so a written kit always has its
        // files beside it.
        writeJsonDocument (sharedKit, *document);

        for (auto& [project, projectDocument] : plan.soundProjects)
        {
            const auto& place = plan.places.at (project);
            // Audio entries are resolved again from the original project and kit folders, giving
            // the same source paths as when collected, and are then made relative to the shared
            // project's own folder. The "audioFiles" array was checked to exist when the project
            // was planned.
            rewriteAudioFiles (project, kit.parent_path(), place, (*projectDocument)["audioFiles"], projectDocument->GetAllocator(), plan.places);
            writeJsonDocument (place, *projectDocument);
        }

        report (1.0);
        // Released last, so the folder stays only when every step above succeeded.
        folder.release();

        Result result;
        result.shareFolder = share;
        result.kitFile = sharedKit;
        result.soundProjectCount = plan.soundProjects.size();
        result.audioFileCount = plan.audioFiles.size();
        // The extra one is the shared kit file, which is written rather than copied.
        result.fileCount = plan.copyList.size() + 1;
        result.skippedFiles = std::move (plan.skippedFiles);
        return result;
    }
} // namespace ProjectShare
