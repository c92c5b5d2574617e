#include "kit/KitFolderSave.h"

#include "app/AudioFilesLayout.h"
#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/StoredPaths.h"
#include "app/Temporaries.h"
#include "app/TextCase.h"
#include "app/Utf8Paths.h"
#include "app/Utf8Text.h"
#include "app/WindowsPathLength.h"
#include "app/platform/FolderWalk.h"
#include "app/platform/PlatformFiles.h"
#include "kit/AssetReferences.h"
#include "kit/KitDocument.h"
#include "kit/KitDrafts.h"
#include "kit/KitFileUtilities.h"
#include "kit/KitFolderName.h"
#include "kit/KitReferencePaths.h"
#include "kit/PictureFiles.h"
#include "kit/TemporaryFolder.h"
#include "kit/WriterTemporaries.h"

#include <algorithm>
#include <fstream>
#include <juce_core/juce_core.h>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace kalvor::studio
{
    namespace
    {
        constexpr std::size_t copyBufferSize = 65536;
        constexpr const char* kitFileExtension = ".k-studio-kit";

        /** Stores the entries of the folder and of every folder inside it on disk. */
        void syncFolders (const std::filesystem::path& folder)
        {
            platform::walkFolder (folder, [] (const platform::WalkEntry& entry)
                                  {
                                      if (entry.kind == platform::EntryKind::folder)
                                          platform::syncFolder (entry.path);

                                      return platform::WalkInto::yes; });

            platform::syncFolder (folder);
        }

        /** The working sets of one save: every linked file with its stamp, the sound projects
            among them and their parsed documents, all in path order. */
        class KitFolderSaver
        {
        public:
            KitFolderSaver (KitRelocation places, KitSaveProgress callback)
                : relocation (std::move (places)), progress (std::move (callback))
            {
            }

            std::filesystem::path save (rapidjson::Document& kit, const FileStamp& kitStamp, bool isDraft, const std::string& kitName)
            {
                report (0.0, "Preparing kit");

                if (isDraft)
                    registerDraftFiles();

                kitdocument::collectAssetReferences (kit, [this] (const std::string& reference, kitdocument::ReferenceKind kind)
                                                     {
                                                         // A path that may not be opened here is passed over
                                                         // like a missing file, without touching it.
                                                         if (! kitdocument::isLocalStoredPath (reference))
                                                             return;

                                                         const auto file = oldLocation (reference, kind);

                                                         // The kit's own references to files other than sound projects are its
                                                         // pictures, which can name any file: one that is no picture the studio
                                                         // takes is passed over like a missing one.
                                                         if (kind == kitdocument::ReferenceKind::asset && ! picturefiles::isPictureToShip (file))
                                                             return;

                                                         registerLinkedFile (file, kind == kitdocument::ReferenceKind::soundProject); });

                readSoundProjects();
                rewriteKit (kit, kitName);
                rewriteSoundProjects();
                refuseKitFileNameClash();

                const auto& target = relocation.targetFolder;
                const auto stagingFolder = target.parent_path() / (std::string (kitSaveFolderPrefix) + textcase::lowerCase (juce::Uuid().toString()).toStdString());
                refuseTooLongPaths (stagingFolder);

                // Saves into this folder that were killed left their staging folders.
                temporaries::removeUnheld (target.parent_path(), [] (const std::string& name)
                                           { return name.starts_with (kitSaveFolderPrefix) && isKitWorkFolderName (name); });

                TemporaryFolder staging (stagingFolder);

                copyLinkedFiles (staging.path());
                writeJsonFile (staging.path() / relocation.newKitFile.filename(), kit);

                report (1.0, "Finishing kit save");

                requireUnchangedSince (relocation.currentKitFile, kitStamp);
                for (const auto& [file, stamp] : linkedFiles)
                    requireUnchangedSince (file, stamp);

                // Every file is on disk already (each was synced when written); the folders'
                // entries follow, so that the published folder survives a power cut whole.
                syncFolders (staging.path());
                platform::renameWithoutReplacing (staging.path(), target);
                platform::syncFolder (target.parent_path());
                staging.release();
                return relocation.newKitFile;
            }

        private:
            void report (double fraction, const std::string& status)
            {
                if (progress)
                    progress (fraction, status);
            }

            double copiedFraction() const
            {
                return total == 0 ? 0.8 : static_cast<double> (copied) * 0.9 / static_cast<double> (total);
            }

            std::filesystem::path oldLocation (const std::string& reference, kitdocument::ReferenceKind kind) const
            {
                if (kind == kitdocument::ReferenceKind::soundProject)
                    return resolveSoundReference (relocation.currentKitFile, reference, relocation.currentKitFolder);

                return resolveAssetReference (relocation.currentKitFile, reference);
            }

            void registerLinkedFile (const std::filesystem::path& file, bool fromSoundReference)
            {
                if (! isWithinFolder (file, relocation.currentKitFolder) || file == relocation.currentKitFile)
                    return;

                std::error_code error;
                if (! std::filesystem::is_regular_file (std::filesystem::status (file, error)) || error)
                    return;

                if (! linkedFiles.contains (file))
                    linkedFiles.emplace (file, fileStamp (file));

                if (fromSoundReference || file.extension() == ".k-studio")
                    soundProjects.insert (file);
            }

            // A draft takes all its files along, referenced or not, except its marker and
            // what killed writers left in it (a sound save's temporary project, a capture's
            // staging folder, a bulk capture's unfinished sound, say).
            void registerDraftFiles()
            {
                const auto& folder = relocation.currentKitFolder;
                const auto marker = folder / draftMarkerFileName;

                // Links are never gone through: a link to a folder elsewhere would take in
                // files from outside the draft, one to a folder above it would never end.
                platform::walkFolder (folder, [&] (const platform::WalkEntry& entry)
                                      {
                                          if (isWriterTemporaryName (utf8Of (entry.path.filename()))
                                              || (entry.kind == platform::EntryKind::folder && temporaries::isUnfinishedFolder (entry.path)))
                                              return platform::WalkInto::no;

                                          if (entry.kind == platform::EntryKind::link)
                                          {
                                              if (entry.path.extension() == ".k-studio")
                                                  throw std::runtime_error (linkedSoundMessage (entry.path));

                                              return platform::WalkInto::no;
                                          }

                                          if (entry.path != marker)
                                              registerLinkedFile (platform::weaklyCanonical (entry.path), false);

                                          return platform::WalkInto::yes; });
            }

            // Reading a project can register further projects (an audio entry ending in
            // ".k-studio"), so this repeats until every project has its document.
            void readSoundProjects()
            {
                for (;;)
                {
                    const auto next = std::find_if (soundProjects.begin(), soundProjects.end(), [this] (const auto& project)
                                                    { return ! projectDocuments.contains (project); });
                    if (next == soundProjects.end())
                        return;

                    readSoundProject (*next);
                }
            }

            void readSoundProject (const std::filesystem::path& project)
            {
                auto document = readJsonFile (project);
                requireUnchangedSince (project, linkedFiles.at (project));

                const auto audioFiles = document.FindMember ("audioFiles");
                if (audioFiles == document.MemberEnd())
                    throw std::runtime_error ("Missing audioFiles in " + fileNameForMessage (project));

                kitdocument::audioFilesLayout (audioFiles->value);

                const auto registerAudioFile = [&] (const rapidjson::Value& file)
                {
                    if (const auto reference = jsonStringOf (file); ! reference.empty() && kitdocument::isLocalStoredPath (reference))
                        registerLinkedFile (resolveAssetReference (project, reference), false);
                };

                for (const auto& track : audioFiles->value.GetArray())
                {
                    if (track.IsArray())
                        std::for_each (track.Begin(), track.End(), registerAudioFile);
                    else
                        registerAudioFile (track);
                }

                projectDocuments.emplace (project, std::move (document));
            }

            void rewriteKit (rapidjson::Document& kit, const std::string& kitName) const
            {
                // A path that may not be opened here is kept as it stands.
                kitdocument::rewriteAssetReferences (kit, [this] (const std::string& reference, kitdocument::ReferenceKind kind)
                                                     { return kitdocument::isLocalStoredPath (reference) ? referenceText (relocatedPath (relocation, oldLocation (reference, kind)), relocation.targetFolder)
                                                                                                         : reference; });

                rapidjson::Value name (kitName.c_str(), static_cast<rapidjson::SizeType> (kitName.size()), kit.GetAllocator());

                if (const auto member = kit.FindMember ("name"); member != kit.MemberEnd())
                    member->value = std::move (name);
                else
                    kit.AddMember ("name", std::move (name), kit.GetAllocator());
            }

            void rewriteSoundProjects()
            {
                // (An entry, not a structured binding: lambdas capture bindings only from C++20
                // compilers newer than the fuzz tree's clang.)
                for (auto& entry : projectDocuments)
                {
                    const auto& project = entry.first;
                    auto& document = entry.second;
                    const auto newFolder = relocatedPath (relocation, project).parent_path();

                    kitdocument::rewriteAudioFileReferences (document["audioFiles"], document.GetAllocator(), [&] (const std::string& reference)
                                                             { return kitdocument::isLocalStoredPath (reference) ? referenceText (relocatedPath (relocation, resolveAssetReference (project, reference)), newFolder)
                                                                                                                 : reference; });
                }
            }

            // The new kit file must not overwrite a file that the folder already takes along,
            // also on file systems that ignore letter case.
            void refuseKitFileNameClash() const
            {
                const auto newName = genericUtf8Of (relocation.newKitFile.filename());
                // Every letter counts, not only ASCII ones: file systems that ignore case
                // ignore it for "ö" too.
                for (const auto& [file, stamp] : linkedFiles)
                    if (textcase::equalIgnoringCaseUtf8 (genericUtf8Of (lexicallyRelative (file, relocation.currentKitFolder)), newName))
                        throw std::runtime_error ("The kit already contains a file named " + newName + ". Choose a different kit name to preserve that file.");
            }

            /** Every file and folder of the new kit is written first under the staging
                folder and then stands under the target folder: the longer of the two places
                must fit, and the sentence names the place the user chose. */
            void refuseTooLongPaths (const std::filesystem::path& stagingFolder) const
            {
                const auto& target = relocation.targetFolder;
                const auto stagingUnits = windowspaths::unitsOf (stagingFolder);
                const auto targetUnits = windowspaths::unitsOf (target);
                const auto stagingExtra = stagingUnits > targetUnits ? stagingUnits - targetUnits : 0;

                const auto require = [stagingExtra] (const std::filesystem::path& path, std::size_t reserve)
                {
                    windowspaths::requireWithinLimit (path, reserve + stagingExtra, "The kit path is too long for Windows. Save the kit in a shorter folder location or under a shorter name and try again: ");
                };

                require (target, windowspaths::folderReserve);
                require (relocation.newKitFile, 0);

                for (const auto& [file, stamp] : linkedFiles)
                {
                    const auto place = target / lexicallyRelative (file, relocation.currentKitFolder);
                    require (place.parent_path(), windowspaths::folderReserve);
                    require (place, 0);
                }
            }

            void copyLinkedFiles (const std::filesystem::path& staging)
            {
                for (const auto& [file, stamp] : linkedFiles)
                    total += stamp.size;

                for (const auto& [file, stamp] : linkedFiles)
                {
                    requireUnchangedSince (file, stamp);

                    const auto destination = staging / lexicallyRelative (file, relocation.currentKitFolder);
                    std::filesystem::create_directories (destination.parent_path());

                    if (const auto project = projectDocuments.find (file); project != projectDocuments.end())
                    {
                        writeJsonFile (destination, project->second);
                        copied += stamp.size;
                    }
                    else
                    {
                        copyBytes (file, destination, stamp);
                    }

                    requireUnchangedSince (file, stamp);
                    report (copiedFraction(), "Saving kit files");
                }
            }

            void copyBytes (const std::filesystem::path& source, const std::filesystem::path& destination, const FileStamp& stamp)
            {
                const auto name = fileNameForMessage (source);

                // Opened without waiting: the file stamped a moment ago may be a FIFO by now.
                const auto opened = openRegularFile (source, anySize);
                std::ofstream output (destination, std::ios::binary | std::ios::trunc);

                if (opened.stream == nullptr || ! output.is_open())
                    throw std::runtime_error ("Cannot copy " + name);

                std::vector<char> buffer (copyBufferSize);

                for (;;)
                {
                    const auto count = opened.stream->read (buffer.data(), static_cast<int> (buffer.size()));
                    if (count <= 0)
                        break;

                    if (! output.write (buffer.data(), count))
                        throw std::runtime_error ("Cannot write " + name);

                    copied += static_cast<std::uint64_t> (count);
                    report (copiedFraction(), "Saving " + name);
                }

                if (opened.stream->failed())
                    throw std::runtime_error ("Cannot read " + name);

                output.close();
                if (output.fail() || ! platform::syncFile (destination))
                    throw std::runtime_error ("Cannot finish copying " + name);

                if (static_cast<std::uint64_t> (std::filesystem::file_size (destination)) != stamp.size)
                    throw std::runtime_error ("The copied file size changed while saving: " + name);
            }

            const KitRelocation relocation;
            const KitSaveProgress progress;
            std::map<std::filesystem::path, FileStamp> linkedFiles;
            std::set<std::filesystem::path> soundProjects;
            std::map<std::filesystem::path, rapidjson::Document> projectDocuments;
            std::uint64_t total = 0;
            std::uint64_t copied = 0;
        };

        std::filesystem::path canonicalForm (const std::filesystem::path& path)
        {
            auto canonical = platform::weaklyCanonical (std::filesystem::absolute (path).lexically_normal());

            // "Parent/Rock/" names the folder Rock, not an empty name inside it.
            if (canonical.filename().empty() && canonical.has_relative_path())
                canonical = canonical.parent_path();

            return canonical;
        }
    } // namespace

    std::filesystem::path saveKitToFolder (const std::filesystem::path& currentKitFile,
                                           const std::filesystem::path& targetFolder,
                                           const std::string& kitName,
                                           KitSaveProgress progress)
    {
        validateKitFolderName (kitName);

        if (platform::entryKind (currentKitFile) == platform::EntryKind::link)
            throw std::runtime_error ("Open the actual kit project instead of its file symlink before saving a copy.");

        KitRelocation relocation;
        relocation.currentKitFile = canonicalForm (currentKitFile);
        relocation.currentKitFolder = relocation.currentKitFile.parent_path();
        relocation.targetFolder = canonicalForm (targetFolder);

        const auto& target = relocation.targetFolder;

        if (target.filename() != pathFromUtf8 (kitName))
            throw std::runtime_error ("The kit folder must have the same name as the kit.");

        if (platform::entryExists (target))
            throw std::runtime_error ("A folder with this kit name already exists. Choose another name or location.");

        std::error_code error;
        if (! std::filesystem::is_directory (std::filesystem::status (target.parent_path(), error)) || error)
            throw std::runtime_error ("The chosen parent folder does not exist.");

        if (isWithinFolder (target, relocation.currentKitFolder))
            throw std::runtime_error ("Save the new kit outside its current folder.");

        const auto kitStamp = fileStamp (relocation.currentKitFile);
        auto kit = readJsonFile (relocation.currentKitFile);
        requireUnchangedSince (relocation.currentKitFile, kitStamp);
        kitdocument::validateKit (kit);

        // Through UTF-8: a plain string becomes a path in the ANSI code page on Windows.
        relocation.newKitFile = target / pathFromUtf8 (kitName + kitFileExtension);
        const bool isDraft = hasValidDraftMarker (currentKitFile);

        KitFolderSaver saver (std::move (relocation), std::move (progress));
        return saver.save (kit, kitStamp, isDraft, kitName);
    }
} // namespace kalvor::studio
