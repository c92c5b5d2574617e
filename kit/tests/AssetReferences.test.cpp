/*
 * Tests walking and rewriting a kit's asset references, and classifying audioFiles layouts.
 * collected flattens the callback visits into one string, so order and kind are compared at once.
 * The cases show that empty references are skipped and non-string or missing references throw. A
 * refused audioFiles rewrite leaves the document unchanged.
 */
#include "kit/AssetReferences.h"
#include "app/AudioFilesLayout.h"

#include "kit/tests/KitTestHelpers.h"

using kitdocument::ReferenceKind;
using kittest::compact;
using kittest::kit;
using kittest::messageOf;

namespace
{
    // Each visit appends "asset x;" or "sound x;". For example, a picture kit.png and one sound
    // a.k-studio give "asset kit.png;sound a.k-studio;".
    std::string collected (const rapidjson::Value& document)
    {
        std::string text;
        kitdocument::collectAssetReferences (document, [&] (const std::string& reference, ReferenceKind kind)
                                             { text += (kind == ReferenceKind::asset ? "asset " : "sound ") + reference + ";"; });
        return text;
    }
} // namespace

TEST (KitAssetReferences, VisitsEveryNonEmptyReferenceInDocumentOrder)
{
    const auto instrumentForm = kit ("{'picture':'kit.png','instruments':["
                                     "{'imagePath':'a.png','articulations':[{'soundPath':'a1.k-studio'},{'soundPath':''},{'soundPath':'a2.k-studio'}]},"
                                     "{'articulations':[{'soundPath':'b.k-studio'}]},"
                                     "{'imagePath':'','name':'no articulations'}]}");

    // The kit picture comes first, then each instrument's imagePath before its articulations'
    // soundPaths. The empty soundPath and the third instrument's empty imagePath produce nothing.
    EXPECT_EQ (collected (instrumentForm), "asset kit.png;asset a.png;sound a1.k-studio;sound a2.k-studio;sound b.k-studio;");

    // The legacy form keeps sounds in a top-level "sounds" array whose entries use "path", and
    // these are reported as sounds.
    const auto legacy = kit ("{'sounds':[{'path':'x.k-studio'},{'path':''},{'path':'y.k-studio'}]}");
    EXPECT_EQ (collected (legacy), "sound x.k-studio;sound y.k-studio;");
}

TEST (KitAssetReferences, RefusesReferencesThatAreNotText)
{
    // Each case puts a non-string where a reference is read: a number, null, an array, or a
    // soundPath or path that is absent altogether. Absence is refused, not skipped.
    const char* refused[] = {
        "{'picture':7,'instruments':[]}",
        "{'instruments':[{'imagePath':null,'articulations':[]}]}",
        "{'instruments':[{'articulations':[{'mapping':''}]}]}",
        "{'instruments':[{'articulations':[{'soundPath':['a']}]}]}",
        "{'sounds':[{'color':'ff0000'}]}",
    };

    for (const auto* text : refused)
    {
        auto document = kit (text);
        EXPECT_EQ (messageOf ([&]
                              { collected (document); }),
                   "Kit asset references must be text.")
            << text;
        // Rewriting applies the same check as collecting, even when the rewrite returns each
        // reference unchanged.
        EXPECT_EQ (messageOf ([&]
                              { kitdocument::rewriteAssetReferences (document, [] (const std::string& r, ReferenceKind)
                                                                     { return r; }); }),
                   "Kit asset references must be text.")
            << text;
    }
}

TEST (KitAssetReferences, RewritesEachNonEmptyReferenceAndKeepsTheRest)
{
    auto document = kit ("{'picture':'kit.png','name':'Rock','instruments':[{'imagePath':'','articulations':[{'soundPath':'a.k-studio','mapping':'kick'}]}]}");

    kitdocument::rewriteAssetReferences (document, [] (const std::string& reference, ReferenceKind kind)
                                         { return (kind == ReferenceKind::asset ? "pictures/" : "sounds/") + reference; });

    // Only the two references change. The empty imagePath stays empty, name and mapping are
    // untouched, and member order is kept.
    EXPECT_EQ (compact (document), "{'picture':'pictures/kit.png','name':'Rock','instruments':[{'imagePath':'','articulations':[{'soundPath':'sounds/a.k-studio','mapping':'kick'}]}]}");
}

TEST (AudioFilesLayouts, ClassifiesTheTwoLayoutsAndNamesTheFirstProblem)
{
    struct Case
    {
        const char* audioFiles;
        const char* result; // the layout number, or the message
    };

    // Each case expects either the layout number as text or the invalid_argument message. Going by
    // the messages, a flat list of filenames is the long-WAV layout, and a list of non-empty
    // filename lists is individual-WAV.
    const Case cases[] = {
        { "[]", "0" },
        { "['a.wav','b.wav']", "1" },
        { "[['a.wav'],['b.wav','c.wav']]", "2" },
        { "{}", "audioFiles must be an array" },
        { "'a.wav'", "audioFiles must be an array" },
        { "[3]", "long-WAV track entries must be filenames" },
        { "['a.wav',null]", "long-WAV track entries must be filenames" },
        { "['a.wav',['b.wav']]", "audioFiles cannot mix individual-WAV and long-WAV tracks" },
        { "[['a.wav'],'b.wav']", "audioFiles cannot mix individual-WAV and long-WAV tracks" },
        { "[['a.wav'],[]]", "an individual-WAV track must contain at least one file" },
        { "[['a.wav',4]]", "individual-WAV track entries must be filenames" },
    };

    for (const auto& c : cases)
    {
        const auto value = kit (std::string ("{'audioFiles':") + c.audioFiles + "}");
        std::string result;
        try
        {
            result = std::to_string (kitdocument::audioFilesLayout (value["audioFiles"]));
        }
        catch (const std::invalid_argument& e)
        {
            result = e.what();
        }
        EXPECT_EQ (result, c.result) << c.audioFiles;
    }
}

TEST (AudioFilesLayouts, RewritingChecksTheLayoutAndSkipsEmptyNames)
{
    const auto prefixed = [] (const std::string& reference)
    { return "../" + reference; };

    // Empty names stay empty in both layouts, while every other name gets the "../" prefix.
    auto individual = kit ("{'audioFiles':[['a.wav',''],['b.wav']]}");
    kitdocument::rewriteAudioFileReferences (individual["audioFiles"], individual.GetAllocator(), prefixed);
    EXPECT_EQ (compact (individual), "{'audioFiles':[['../a.wav',''],['../b.wav']]}");

    auto longWav = kit ("{'audioFiles':['a.wav','']}");
    kitdocument::rewriteAudioFileReferences (longWav["audioFiles"], longWav.GetAllocator(), prefixed);
    EXPECT_EQ (compact (longWav), "{'audioFiles':['../a.wav','']}");

    auto mixed = kit ("{'audioFiles':['a.wav',['b.wav']]}");
    // The mixed array is refused before any name is rewritten, so the document that follows is
    // exactly what went in.
    EXPECT_THROW (kitdocument::rewriteAudioFileReferences (mixed["audioFiles"], mixed.GetAllocator(), prefixed), std::invalid_argument);
    EXPECT_EQ (compact (mixed), "{'audioFiles':['a.wav',['b.wav']]}");
}
