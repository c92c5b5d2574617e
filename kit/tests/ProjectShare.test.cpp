/*
 * Tests ProjectShare::create, which copies a kit file and every sound project, audio file and
 * picture it references into a new share folder. It places the copies under files/ and rewrites
 * the references in the kit and in the projects to point there. The tests build kits on disk with
 * the helpers below, run create, and check the counts, skipped pictures and progress values it
 * reports, the files it writes and the rewritten JSON. Each failure is a thrown exception whose
 * message is compared word for word, and after a failure the share folder must not exist. Further
 * cases cover which files may leave the computer, Windows path lengths, cancelling, and files
 * swapped or cut short while they are copied.
 */
#include "kit/ProjectShare.h"

#include "KitTestHelpers.h"
#include "kit/KitDocument.h"
#include "kit/KitExport.h"
#include "kit/KitFileUtilities.h"
#include "kit/KitFolderSave.h"

#include "app/WindowsPathLength.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/PictureFixtures.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::filesUnder;
using kalvor::testsupport::pictureDeclaringSize;
using kalvor::testsupport::PictureFormat;
using kalvor::testsupport::readFile;
using kalvor::testsupport::soundProjectText;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kalvor::testsupport::writePicture;
using kalvor::testsupport::writeTestPng;
using kalvor::testsupport::writeTestWav;
using kittest::compact;
using kittest::messageOf;

namespace
{
    // Paths in expected messages are built through this, so they match the form create uses in its
    // messages.
    std::string utf8 (const std::filesystem::path& path)
    {
        return kalvor::studio::genericUtf8Of (path);
    }

    // Single quotes in a kit written by a test stand for double quotes.
    void writeKit (const std::filesystem::path& file, std::string text)
    {
        // Lets kit JSON be written inside C++ strings without escapes; no kit text here can hold a
        // real single quote.
        std::replace (text.begin(), text.end(), '\'', '"');
        writeFile (file, text);
    }

    // Parsed files are checked through compact, whose output prints strings in single quotes, as
    // the expectations show.
    rapidjson::Document readJson (const std::filesystem::path& file)
    {
        return kalvor::studio::readJsonFile (file);
    }

    struct ProgressLog
    {
        std::vector<double> values;
        // The callback captures this, so a ProgressLog must stay where it was made; a copy's
        // callback would still fill the original's values.
        std::function<void (double)> callback = [this] (double value)
        { values.push_back (value); };
    };

    // The kit C:/Kits/Rock with its sound project under C:/Sounds, as a user keeps them:
    // the project by its absolute path, the picture inside the kit folder.
    struct RockKit
    {
        TestFolder root { "share" };
        std::filesystem::path kitFolder = root / "Kits" / "Rock";
        std::filesystem::path kitFile = kitFolder / "Rock.k-studio-kit";
        // The project lies outside the kit folder, so only the absolute path in the kit leads to
        // it.
        std::filesystem::path project = root / "Sounds" / "Snare" / "Snare.k-studio";

        RockKit()
        {
            // soundPath is absolute and imagePath is relative to the kit folder; both must be
            // rewritten to paths under files/.
            writeKit (kitFile, "{'name': 'Rock', 'instruments': [{'name': 'Snare', 'imagePath': 'images/custom/x.png', 'image': 'custom', "
                               "'articulations': [{'soundPath': '"
                                   + utf8 (project) + "', 'mapping': 'snare', 'color': ''}]}]}");
            writeTestPng (kitFolder / "images" / "custom" / "x.png");
            writeFile (project, soundProjectText ("Snare", "[\"1.wav\"]"));
            writeTestWav (project.parent_path() / "1.wav");
        }
    };
} // namespace

TEST (ProjectShare, ExampleKitSharesIntoOneSelfContainedFolder)
{
    RockKit rock;
    const auto share = rock.root / "out" / "Rock";
    std::filesystem::create_directories (share.parent_path());
    ProgressLog progress;

    const auto result = ProjectShare::create (rock.kitFile, share, progress.callback);

    EXPECT_EQ (result.shareFolder, share);
    EXPECT_EQ (result.kitFile, share / "Rock.k-studio-kit");
    EXPECT_EQ (result.soundProjectCount, 1u);
    EXPECT_EQ (result.audioFileCount, 1u);
    // Four files: the kit, the picture, the project and its one audio file.
    EXPECT_EQ (result.fileCount, 4u);
    EXPECT_TRUE (result.skippedFiles.empty());
    // As the expected lists across these tests show, paths under files/ keep the originals' layout
    // below the deepest folder that holds them all, here the test root, so Kits and Sounds stay
    // apart.
    EXPECT_EQ (filesUnder (share), (std::vector<std::string> { "Rock.k-studio-kit", "files/Kits/Rock/images/custom/x.png", "files/Sounds/Snare/1.wav", "files/Sounds/Snare/Snare.k-studio" }));

    const auto kit = readJson (result.kitFile);
    // Both references now point into the share, relative to the kit; the other fields pass through
    // unchanged.
    EXPECT_EQ (compact (kit["instruments"][0]),
               "{'name':'Snare','imagePath':'files/Kits/Rock/images/custom/x.png','image':'custom','articulations':[{'soundPath':'files/Sounds/Snare/Snare.k-studio','mapping':'snare','color':''}]}");

    const auto project = readJson (share / "files/Sounds/Snare/Snare.k-studio");
    // The audio path stays 1.wav because the project and its audio keep their places relative to
    // each other.
    EXPECT_EQ (compact (project["audioFiles"]), "['1.wav']");
    // mixerInputs comes through as it was, so only file references are rewritten.
    EXPECT_EQ (compact (project["mixerInputs"]), compact (readJson (rock.project)["mixerInputs"]));
    EXPECT_EQ (readFile (share / "files/Sounds/Snare/1.wav"), readFile (rock.project.parent_path() / "1.wav"));

    // Progress starts at 0, reports 0.05 next, never goes back and ends at 1; every report before
    // the last is at most 0.95.
    ASSERT_GE (progress.values.size(), 4u);
    EXPECT_EQ (progress.values[0], 0.0);
    EXPECT_EQ (progress.values[1], 0.05);
    EXPECT_EQ (progress.values.back(), 1.0);
    EXPECT_TRUE (std::is_sorted (progress.values.begin(), progress.values.end()));
    // The tolerance allows for rounding in the computed fractions.
    EXPECT_LE (progress.values[progress.values.size() - 2], 0.95 + 1e-9);
}

TEST (ProjectShare, SharedFolderOpensAndSavesWithoutTheOriginals)
{
    RockKit rock;
    const auto share = rock.root / "Rock Share";
    const auto result = ProjectShare::create (rock.kitFile, share, {});

    // The originals go away; the share must not need them.
    std::filesystem::rename (rock.root / "Kits", rock.root / "gone-kits");
    std::filesystem::rename (rock.root / "Sounds", rock.root / "gone-sounds");

    const auto kit = readJson (result.kitFile);
    EXPECT_TRUE (kitdocument::validateKit (kit));

    // Every sound file an export would read must exist and lie inside the share.
    for (const auto& sound : kalvor::studio::soundFilesToExport (kalvor::studio::collectKitInstrumentExports (kit, result.kitFile)))
    {
        EXPECT_TRUE (std::filesystem::is_regular_file (sound)) << sound;
        EXPECT_TRUE (kalvor::studio::isWithinFolder (sound, share)) << sound;
    }

    // A kit folder save copies every linked file that lies inside the kit folder: all of them.
    const auto saved = kalvor::studio::saveKitToFolder (result.kitFile, rock.root / "Copy", "Copy", {});
    EXPECT_EQ (filesUnder (rock.root / "Copy"), (std::vector<std::string> { "Copy.k-studio-kit", "files/Kits/Rock/images/custom/x.png", "files/Sounds/Snare/1.wav", "files/Sounds/Snare/Snare.k-studio" }));
    EXPECT_EQ (compact (readJson (saved)["instruments"][0]["articulations"][0]["soundPath"]), "'files/Sounds/Snare/Snare.k-studio'");
}

TEST (ProjectShare, FilesAreCopiedAndCountedOnce)
{
    TestFolder root;
    const auto kitFile = root / "Kit" / "Kit.k-studio-kit";

    // Two articulations play one project; two projects use one audio file; one entry is
    // only found beside the kit.
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': 'sounds/a.k-studio'}, {'soundPath': 'sounds/a.k-studio'}]},"
                       "{'articulations': [{'soundPath': 'sounds/b.k-studio'}, {'soundPath': ''}]}]}");
    // Project a lists its audio as a nested array; a and b both name ../shared.wav relative to
    // their own folder, so it is one file.
    writeFile (root / "Kit/sounds/a.k-studio", soundProjectText ("A", "[[\"../shared.wav\", \"hits/a.wav\"]]"));
    // beside-kit.wav is not beside b.k-studio but beside the kit, and it is found there.
    writeFile (root / "Kit/sounds/b.k-studio", soundProjectText ("B", "[\"../shared.wav\", \"beside-kit.wav\"]"));
    writeTestWav (root / "Kit/shared.wav");
    writeTestWav (root / "Kit/sounds/hits/a.wav");
    writeTestWav (root / "Kit/beside-kit.wav");

    const auto result = ProjectShare::create (kitFile, root / "Share", {});

    // a.k-studio counts once though two articulations play it; the audio count covers shared.wav,
    // hits/a.wav and beside-kit.wav once each; with the kit that makes six files.
    EXPECT_EQ (result.soundProjectCount, 2u);
    EXPECT_EQ (result.audioFileCount, 3u);
    EXPECT_EQ (result.fileCount, 6u);
    EXPECT_EQ (filesUnder (root / "Share"), (std::vector<std::string> { "Kit.k-studio-kit", "files/beside-kit.wav", "files/shared.wav", "files/sounds/a.k-studio", "files/sounds/b.k-studio", "files/sounds/hits/a.wav" }));
    // The entry found beside the kit is rewritten to where it really lies, relative to the copied
    // project.
    EXPECT_EQ (compact (readJson (root / "Share/files/sounds/b.k-studio")["audioFiles"]), "['../shared.wav','../beside-kit.wav']");
    // An empty soundPath is kept empty and counts as no project.
    EXPECT_EQ (compact (readJson (root / "Share/Kit.k-studio-kit")["instruments"][1]["articulations"][1]), "{'soundPath':''}");
}

TEST (ProjectShare, KitWithoutReferencesSharesOnlyItself)
{
    TestFolder root;
    const auto kitFile = root / "Plain.k-studio-kit";
    writeKit (kitFile, "{'picture': 7, 'instruments': [{'imagePath': '', 'articulations': []}]}");
    ProgressLog progress;

    const auto result = ProjectShare::create (kitFile, root / "Share", progress.callback);

    // With nothing to copy, progress goes straight from 0.05 to 1.
    EXPECT_EQ (progress.values, (std::vector<double> { 0.0, 0.05, 1.0 }));
    EXPECT_EQ (result.soundProjectCount, 0u);
    EXPECT_EQ (result.audioFileCount, 0u);
    EXPECT_EQ (result.fileCount, 1u);
    EXPECT_EQ (filesUnder (root / "Share"), std::vector<std::string> { "Plain.k-studio-kit" });
    // A picture that is not a string and an empty imagePath are kept as they were.
    EXPECT_EQ (compact (readJson (result.kitFile)), "{'picture':7,'instruments':[{'imagePath':'','articulations':[]}]}");
}

TEST (ProjectShare, LegacySoundsWithoutPathAreLeftAsTheyAre)
{
    TestFolder root;
    const auto kitFile = root / "Kit" / "Old.k-studio-kit";
    // A legacy kit lists sounds instead of instruments; the entries with a non-string path or no
    // path are kept unchanged, while the string path and the picture are rewritten.
    writeKit (kitFile, "{'sounds': [{'path': 'a.k-studio'}, {'path': 3}, {'color': 'ffffffff'}], 'picture': 'cover.png'}");
    writeFile (root / "Kit/a.k-studio", soundProjectText ("A", "[]"));
    writeTestPng (root / "Kit/cover.png");

    const auto result = ProjectShare::create (kitFile, root / "Share", {});

    EXPECT_EQ (compact (readJson (result.kitFile)), "{'sounds':[{'path':'files/a.k-studio'},{'path':3},{'color':'ffffffff'}],'picture':'files/cover.png'}");
    // Three files: the kit, a.k-studio and cover.png.
    EXPECT_EQ (result.fileCount, 3u);
}

TEST (ProjectShare, ProblemsAreNamedAndLeaveNoShareFolder)
{
    TestFolder root;
    const auto kitFile = root / "Kit.k-studio-kit";
    const auto share = root / "Share";
    const auto kitPath = utf8 (kitFile);

    // Projects beside the kit, each wrong in one way, for the legacy-sound cases below.
    writeFile (root / "empty-entry.k-studio", soundProjectText ("E", "[\"\"]"));
    writeFile (root / "bad-entry.k-studio", soundProjectText ("B", "[1]"));
    writeFile (root / "no-audio.k-studio", "{\"name\": \"N\"}");
    writeFile (root / "missing-audio.k-studio", soundProjectText ("M", "[\"nowhere.wav\"]"));

    // Each kit text comes with the message create must throw: faults in the kit's shape,
    // references that do not exist, faults in a referenced project, then JSON the parser rejects.
    // A path such as sub/../x.png is named in its resolved form.
    const std::pair<std::string, std::string> cases[] = {
        { "[]", "invalid kit file (expected an object): " + kitPath },
        { "{}", "invalid kit file (missing instruments or legacy sounds array): " + kitPath },
        { "{'instruments': [], 'sounds': []}", "invalid kit file (contains both instruments and legacy sounds): " + kitPath },
        { "{'instruments': {}}", "invalid kit file (instruments must be an array): " + kitPath },
        { "{'instruments': [{}]}", "invalid kit file (each instrument must contain an articulations array): " + kitPath },
        { "{'instruments': [{'articulations': [{}]}]}", "invalid kit file (each articulation must contain a soundPath string): " + kitPath },
        { "{'instruments': [{'imagePath': 1, 'articulations': []}]}", "invalid kit file (instrument imagePath must be a string): " + kitPath },
        { "{'instruments': [{'articulations': [{'soundPath': 'x.k-studio'}]}]}", "referenced sound file does not exist: " + utf8 (root / "x.k-studio") },
        { "{'instruments': [{'imagePath': 'x.png', 'articulations': []}]}", "referenced instrument picture does not exist: " + utf8 (root / "x.png") },
        { "{'picture': 'sub/../x.png', 'instruments': []}", "referenced kit picture does not exist: " + utf8 (root / "x.png") },
        { "{'sounds': [{'path': 'empty-entry.k-studio'}]}", "empty audio file reference in: " + utf8 (root / "empty-entry.k-studio") },
        { "{'sounds': [{'path': 'bad-entry.k-studio'}]}", "invalid audioFiles entry in: " + utf8 (root / "bad-entry.k-studio") },
        { "{'sounds': [{'path': 'no-audio.k-studio'}]}", "invalid sound file (missing audioFiles array): " + utf8 (root / "no-audio.k-studio") },
        { "{'sounds': [{'path': 'missing-audio.k-studio'}]}", "referenced audio file does not exist: " + utf8 (root / "nowhere.wav") },
        { "{'sounds': [], }", "cannot parse kit file " + kitPath + ": Missing a name for object member." },
        { "\xEF\xBB\xBF{'sounds': []}", "cannot parse kit file " + kitPath + ": Invalid value." },
    };

    for (const auto& [text, message] : cases)
    {
        // One kit path is rewritten for every case, and the share path can be reused because a
        // failed create leaves nothing there.
        writeKit (kitFile, text);
        EXPECT_EQ (messageOf ([&]
                              { ProjectShare::create (kitFile, share, {}); }),
                   message)
            << text;
        EXPECT_FALSE (std::filesystem::exists (share)) << text;
    }

    // A kit file that does not exist is reported as such.
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (root / "none.k-studio-kit", share, {}); }),
               "kit file does not exist: " + utf8 (root / "none.k-studio-kit"));
}

TEST (ProjectShare, TakenOrHomelessShareFolderIsRefusedFirst)
{
    TestFolder root;
    const auto kitFile = root / "Kit.k-studio-kit";
    // The kit refers to a missing project, yet the messages are about the share folder, so those
    // checks come before any reference is followed.
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': 'missing.k-studio'}]}]}");
    std::filesystem::create_directory (root / "Taken");

    // The share folder must not exist yet, and its parent must.
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Taken", {}); }),
               "share folder already exists: " + utf8 (root / "Taken"));
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "no" / "Share", {}); }),
               "share folder parent does not exist: " + utf8 (root / "no"));
}

TEST (ProjectShare, AShareWhosePathsWouldBeTooLongForWindowsIsRefusedBeforeAnythingIsCopied)
{
    RockKit rock;

    // The deepest folder the share makes, files/Kits/Rock/images/custom, needs room for a
    // name of twelve units below the limit, as Windows requires of every new folder.
    for (const auto& [units, shared] : { std::pair (212u, true), std::pair (213u, false) })
    {
        // A parent of 212 units makes the deepest folder's units plus 12 come to 259, and the
        // share is made; one unit more gives 260 and it is refused. No platform guard surrounds
        // this test, so the check runs on every platform.
        SCOPED_TRACE (units);
        const auto parent = kalvor::testsupport::makeFolderOfLength (rock.root.path(), units);
        const auto share = parent / "Rock";
        const auto deepestFolder = share / "files" / "Kits" / "Rock" / "images" / "custom";
        ASSERT_EQ (kalvor::studio::windowspaths::unitsOf (deepestFolder) + 12, shared ? 259u : 260u);

        // noException is what messageOf gives when create does not throw.
        EXPECT_EQ (messageOf ([&]
                              { ProjectShare::create (rock.kitFile, share, {}); }),
                   shared ? std::string (kalvor::testsupport::noException)
                          : "The share folder path is too long for Windows. Share the kit into a shorter folder location and try again: " + kalvor::studio::utf8Of (deepestFolder));
        // The refusal leaves no folder behind, and the accepted share is made.
        EXPECT_EQ (std::filesystem::exists (share), shared);
    }
}

TEST (ProjectShare, CancellingWhileCopyingRemovesTheShareFolder)
{
    RockKit rock;
    const auto share = rock.root / "Share";

    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (rock.kitFile, share, [] (double fraction)
                                                  {
                                                      // After the report of 0.05 the fractions rise above
                                                      // it, so the throw ends create midway, and its
                                                      // message comes out unchanged.
                                                      if (fraction > 0.05)
                                                          throw std::runtime_error ("Share cancelled"); }); }),
               "Share cancelled");
    // The partly written share is removed as create fails.
    EXPECT_FALSE (std::filesystem::exists (share));
}

TEST (ProjectShare, OnlyFilesThatBelongToTheKitLeaveTheComputer)
{
    TestFolder root;
    const auto kitFolder = root / "Kit";
    const auto kitFile = kitFolder / "Kit.k-studio-kit";
    // Files outside the kit folder that the kit must not carry away.
    const auto secret = root / "private" / "id_rsa";
    writeFile (secret, "secret key");
    writeFile (root / "private" / "settings.json", "{\"audioFiles\": []}");
    writeFile (kitFolder / "images/custom/notes.png", "the kit's own notes");
    // A PNG that declares 100000 by 100000 and is refused as too large.
    writePicture (kitFolder / "images/custom/bomb.png", pictureDeclaringSize (PictureFormat::png, 100000, 100000));
    writeTestPng (kitFolder / "images/custom/cover.png");
    writeTestPng (root / "pics" / "bg.png");
    const auto secretPath = utf8 (secret);

    // Only pictures that decode, of a size the studio takes, go with the kit, wherever they
    // lie; the others are left out, and the result says which.
    writeKit (kitFile, "{'picture': '" + secretPath + "', 'instruments': ["
                                                      "{'imagePath': 'images/custom/notes.png', 'articulations': []},"
                                                      "{'imagePath': 'images/custom/bomb.png', 'articulations': []},"
                                                      "{'imagePath': 'images/custom/cover.png', 'articulations': []},"
                                                      "{'imagePath': '../pics/bg.png', 'articulations': []}]}");

    const auto result = ProjectShare::create (kitFile, root / "Share", {});

    // Skipped pictures are listed with the instrument pictures before the kit picture, although
    // the kit picture comes first in the JSON.
    EXPECT_EQ (result.skippedFiles, (std::vector<std::filesystem::path> { kitFolder / "images/custom/notes.png", kitFolder / "images/custom/bomb.png", secret }));
    // bg.png lies outside the kit folder but is a picture that decodes, so it goes along.
    EXPECT_EQ (filesUnder (root / "Share"), (std::vector<std::string> { "Kit.k-studio-kit", "files/Kit/images/custom/cover.png", "files/pics/bg.png" }));
    // Each skipped reference is emptied, so the shared kit points at nothing that was left behind.
    EXPECT_EQ (compact (readJson (result.kitFile)), "{'picture':'','instruments':[{'imagePath':'','articulations':[]},{'imagePath':'','articulations':[]},"
                                                    "{'imagePath':'files/Kit/images/custom/cover.png','articulations':[]},{'imagePath':'files/pics/bg.png','articulations':[]}]}");

    // A sound project or an audio file of another kind refuses the share.
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': '" + utf8 (root / "private/settings.json") + "'}]}]}");
    // settings.json holds an audioFiles array yet is refused, so that content alone does not make
    // a file outside the kit a sound project.
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Share 2", {}); }),
               "referenced sound file is outside the kit folder and not a sound project: " + utf8 (root / "private/settings.json"));

    // A folder link in the kit is followed first: what it leads to lies outside.
    kalvor::testsupport::makeFolderLink (root / "private", kitFolder / "sounds/linked");
    // Through the folder link, this relative path leads into the private folder.
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': 'sounds/linked/settings.json'}]}]}");
    // The message names the path as the kit gives it, through the link, although the file is
    // judged by where the link leads.
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Share 2", {}); }),
               "referenced sound file is outside the kit folder and not a sound project: " + utf8 (kitFolder / "sounds/linked/settings.json"));

    // linked/id_rsa is relative to the project's folder, sounds, so it reaches the private folder
    // through the link.
    writeFile (kitFolder / "sounds/s.k-studio", soundProjectText ("S", "[\"linked/id_rsa\"]"));
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': 'sounds/s.k-studio'}]}]}");
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Share 2", {}); }),
               "referenced audio file is outside the kit folder and not an audio file: " + utf8 (kitFolder / "sounds/linked/id_rsa"));
    // The same share name is used again because each refusal leaves no folder.
    EXPECT_FALSE (std::filesystem::exists (root / "Share 2"));

    // An absolute audio path to the secret is refused like the one through the link.
    writeFile (kitFolder / "sounds/s.k-studio", soundProjectText ("S", "[\"" + secretPath + "\"]"));
    writeKit (kitFile, "{'instruments': [{'articulations': [{'soundPath': 'sounds/s.k-studio'}]}]}");
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Share 3", {}); }),
               "referenced audio file is outside the kit folder and not an audio file: " + secretPath);
    EXPECT_FALSE (std::filesystem::exists (root / "Share 3"));

    // Outside the kit, an audio file's name is not enough: it must open as audio, as an
    // export reads it.
    writeFile (root / "private" / "key.wav", "secret key");
    // key.wav has an audio name but not audio content; the message names only the file.
    writeFile (kitFolder / "sounds/s.k-studio", soundProjectText ("S", "[\"" + utf8 (root / "private/key.wav") + "\"]"));
    EXPECT_EQ (messageOf ([&]
                          { ProjectShare::create (kitFile, root / "Share 4", {}); }),
               "key.wav is not an audio file Studio can read");
    EXPECT_FALSE (std::filesystem::exists (root / "Share 4"));
}

TEST (ProjectShare, ALinkToAFileDressesUpNoOtherFile)
{
    TestFolder root;
    const auto kitFolder = root / "Kit";
    const auto kitFile = kitFolder / "Kit.k-studio-kit";
    writeFile (root / "private/id_rsa", "secret key");
    std::filesystem::create_directories (kitFolder / "images/custom");
    // A link with a picture's name, in the kit's picture folder, leads to a text file.
    std::filesystem::create_symlink (root / "private/id_rsa", kitFolder / "images/custom/linked.png");
    writeKit (kitFile, "{'instruments': [{'imagePath': 'images/custom/linked.png', 'articulations': []}]}");

    const auto result = ProjectShare::create (kitFile, root / "Share", {});

    // The link is judged by what it leads to and skipped like a picture that does not decode; the
    // share goes on without it.
    EXPECT_EQ (result.skippedFiles, (std::vector<std::filesystem::path> { kitFolder / "images/custom/linked.png" }));
    EXPECT_EQ (filesUnder (root / "Share"), std::vector<std::string> { "Kit.k-studio-kit" });
}

// Each file is copied from the very file that was judged for the share: one that is another
// file by the time it is copied ends the share, and nothing of it leaves.
TEST (ProjectShare, AFileSwappedBeforeItIsCopiedEndsTheShare)
{
    struct Swap
    {
        std::string name;
        // Changes the file, given the path of a secret that it may point at instead.
        std::function<void (const std::filesystem::path& file, const std::filesystem::path& secret)> swap;
        std::string message;
    };

    // Puts a new file with the same content in its place, so only which file it is changes, not
    // its bytes.
    std::vector<Swap> swaps { { "another file", [] (const std::filesystem::path& file, const std::filesystem::path&)
                                { kalvor::testsupport::replaceWithFile (file, readFile (file)); },
                                "project file changed while sharing: " } };
#if ! defined(_WIN32)
    // Replaces the file with a link to the secret, so a copy that followed the name would carry
    // the secret away.
    swaps.push_back ({ "link to a secret", [] (const std::filesystem::path& file, const std::filesystem::path& secret)
                       { kalvor::testsupport::replaceWithLink (file, secret); },
                       "project file changed while sharing: " });
    // Copied in the usual way, the FIFO would hold the share for ever.
    swaps.push_back ({ "fifo", [] (const std::filesystem::path& file, const std::filesystem::path&)
                       { kalvor::testsupport::replaceWithFifo (file); },
                       "cannot copy project file: " });
#endif

    // Every swap is tried on the picture, the project and the audio file.
    for (const auto& [swapName, swap, message] : swaps)
    {
        for (const auto* relative : { "Kits/Rock/images/custom/x.png", "Sounds/Snare/Snare.k-studio", "Sounds/Snare/1.wav" })
        {
            // A fresh kit for each case, since the last swap changed the last kit's file.
            RockKit rock;
            const auto file = rock.root / relative;
            const auto secret = rock.root / "secret";
            const auto share = rock.root / "Share";
            writeFile (secret, "secret key");
            SCOPED_TRACE (swapName + " for " + utf8 (file.filename()));

            // The first open judges the file, the second copies it.
            const kalvor::testsupport::ScopedOpenSwap swapAtCopy (
                file, [&, &swapFile = swap]
                { swapFile (file, secret); },
                2);
            // The lambda above names the swap through an init-capture because a structured binding
            // cannot be captured directly before C++20; the expected message names the swapped
            // file.
            EXPECT_EQ (messageOf ([&]
                                  { ProjectShare::create (rock.kitFile, share, {}); }),
                       message + utf8 (file));
            // swapped() confirms a second open happened, so create opened the file once to judge
            // it and again to copy it.
            EXPECT_TRUE (swapAtCopy.swapped());
            EXPECT_FALSE (std::filesystem::exists (share));
        }
    }
}

TEST (ProjectShare, CopyCutShortByTheDiskFails)
{
    RockKit rock;
    const auto share = rock.root / "Share";

    // Declared outside the block so the message outlives the size limit.
    std::string message;
    {
        // Smaller than the picture, which is copied first and small enough to sit in the
        // stream's buffer until the file is closed.
        const kalvor::testsupport::ScopedFileSizeLimit limit (64);
        // The limit holds only inside this block, so it is lifted before the checks below.
        message = messageOf ([&]
                             { ProjectShare::create (rock.kitFile, share, {}); });
    }

    // The failure is reported at the picture, which is copied first, even though its bytes are
    // written only when its file is closed.
    EXPECT_EQ (message, "cannot copy project file: " + utf8 (rock.kitFolder / "images/custom/x.png"));
    EXPECT_FALSE (std::filesystem::exists (share));
}
