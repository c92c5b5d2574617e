/*
 * Tests the kit save form and the checks behind it. validateKitSaveTarget returns the sentence
 * that names the first problem with a kit name and parent folder, or an empty string when both are
 * usable. KitSavePanel shows that sentence, or the path it would create, in its status label. It
 * enables its confirm button and passes name and folder to onSave only when the check passes. A
 * modal folder chooser blocks confirm, cancel and keys while it is open. saveBeforeKitSend
 * continues a send only once a required save reports success and the owner component still exists.
 */
#include "kit/KitSavePanel.h"
#include "kit/KitSaveTarget.h"
#include "kit/SaveBeforeKitSend.h"

#include "app/Utf8Text.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using kalvor::studio::KitSavePanel;
using kalvor::studio::validateKitSaveTarget;
using kalvor::testsupport::findDescendant;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    using kalvor::studio::fileOf;

    // Looks the ID up among the parent's direct children and casts it to the requested type. It
    // throws instead of returning null, so a missing or differently typed child fails the test
    // with its ID in the message rather than crashing.
    template <typename ComponentType>
    ComponentType& child (juce::Component& parent, const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (parent.findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error ("no child " + id.toStdString());
        return *found;
    }

    // Records what the panel hands to its owner.
    struct PanelOwner
    {
        // Every (name, folder) pair that onSave delivered, in call order; the tests count its
        // entries to see whether a save happened.
        std::vector<std::pair<juce::String, juce::File>> saves;
        int cancels = 0;

        // The callbacks capture this, so the owner must outlive every callback the panel fires;
        // each test creates it after the panel it watches.
        explicit PanelOwner (KitSavePanel& panel)
        {
            panel.onSave = [this] (juce::String name, juce::File folder)
            { saves.emplace_back (name, folder); };
            panel.onCancel = [this]
            { ++cancels; };
        }
    };

    // These are unmodified keys; Return with Shift is a different KeyPress and is expected to be
    // ignored.
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
} // namespace

// Each row gives a name and the exact sentence expected, an empty string meaning accepted. The
// length limit behaves as a count of UTF-8 bytes: 242 'a' pass and 243 fail, while 121 'é' (242
// bytes) pass and 122 (244 bytes) fail. Reserved device names are refused in any letter case and
// with an extension ("lpt9.old"), but COM10, COM0 and CONSOLE are ordinary names.
TEST (KitSaveTargets, NamesTheFirstProblemWithTheNameOrFolder)
{
    TestFolder root;
    // The root holds a file "Taken", a folder "Used" and a link "Linked" to Used, and each of the
    // three must count as an existing entry.
    const auto folder = fileOf (root.path());
    writeFile (root / "Taken", "a file");
    std::filesystem::create_directories (root / "Used");
    kalvor::testsupport::makeFolderLink (root / "Used", root / "Linked");

    const juce::String forbidden = "The kit name cannot contain < > : \" / \\ | ? *.";
    const juce::String control = "The kit name cannot contain control characters.";
    const juce::String reserved = "This name is reserved by the operating system. Choose another kit name.";
    const juce::String exists = "A file or folder with this kit name already exists here.";
    const juce::String tooLong = "The kit name is too long.";

    const std::pair<juce::String, juce::String> cases[] = {
        { "", "Enter a kit name." },
        { "   ", "Enter a kit name." },
        { " Rock", "The kit name cannot start or end with spaces." },
        { "Rock\t", "The kit name cannot start or end with spaces." },
        { "Rock.", "The kit name cannot end with a dot." },
        { "..", "The kit name cannot end with a dot." },
        { "Rock:Live", forbidden },
        { "AC/DC", forbidden },
        { "Ro\tck", control },
        { juce::String ("Ro") + juce::String::charToString (0x7f) + "ck", control },
        { "Com1", reserved },
        { "lpt9.old", reserved },
        { "NUL", reserved },
        { "COM10", {} },
        { "COM0", {} },
        { "CONSOLE", {} },
        { juce::String::repeatedString ("a", 242), {} },
        { juce::String::repeatedString ("a", 243), tooLong },
        { juce::String::repeatedString (juce::String::charToString (0xe9), 121), {} },
        { juce::String::repeatedString (juce::String::charToString (0xe9), 122), tooLong },
        { "Taken", exists },
        { "Used", exists },
        { "Linked", exists },
        { "Rock", {} },
    };

    // The name is streamed after a failed comparison so the failing row can be identified.
    for (const auto& [name, problem] : cases)
        EXPECT_EQ (validateKitSaveTarget (name, folder), problem) << name;

    // A missing folder and a path that is a plain file are both refused with the same sentence.
    EXPECT_EQ (validateKitSaveTarget ("Rock", folder.getChildFile ("missing")), "Choose an existing folder to save the kit in.");
    EXPECT_EQ (validateKitSaveTarget ("Rock", folder.getChildFile ("Taken")), "Choose an existing folder to save the kit in.");
}

TEST (KitSaveTargets, ADanglingLinkTakesTheName)
{
    TestFolder root;
    // The link target "nowhere" is never created, so only a check that does not follow links sees
    // that the name is taken.
    std::filesystem::create_symlink (root / "nowhere", root / "Dangling");

    EXPECT_EQ (validateKitSaveTarget ("Dangling", kalvor::studio::fileOf (root.path())), "A file or folder with this kit name already exists here.");
}

TEST (KitSavePanels, StatusLineAndSaveButtonFollowTheName)
{
    TestFolder root;
    std::filesystem::create_directories (root / "Jazz");
    // The initial name "Rock" arrives highlighted, so the first keystroke replaces it.
    KitSavePanel panel ("Rock", fileOf (root.path()));
    PanelOwner owner (panel);

    auto& name = child<juce::TextEditor> (panel, "kit-save-name");
    auto& status = child<juce::Label> (panel, "kit-save-status");
    auto& save = child<juce::Button> (panel, "kit-save-confirm");

    EXPECT_EQ (panel.getName(), "Save Kit");
    EXPECT_EQ (child<juce::TextEditor> (panel, "kit-save-parent-folder").getText(), fileOf (root.path()).getFullPathName());
    EXPECT_EQ (name.getHighlightedText(), "Rock");
    // A usable name shows the path that saving will create, in the dim colour, with the same text
    // as tooltip so a clipped line can still be read.
    EXPECT_EQ (status.getText(), "Creates Rock/Rock.k-studio-kit");
    EXPECT_EQ (status.findColour (juce::Label::textColourId), StudioColours::textDim);
    EXPECT_EQ (status.getTooltip(), status.getText());
    EXPECT_TRUE (save.isEnabled());
    EXPECT_TRUE (static_cast<bool> (save.getProperties()["studio.primaryAction"]));

    const std::pair<juce::String, juce::String> refused[] = {
        { "Rock:Live", "The kit name cannot contain < > : \" / \\ | ? *." },
        { "Jazz", "A file or folder with this kit name already exists here." },
        { "  ", "Enter a kit name." },
    };

    // The editor reports a changed text through the message loop, as when the user types.
    const auto typeName = [&] (const juce::String& text, const juce::String& expectedStatus)
    {
        // Passing true makes the editor send a change notification; the status is updated through
        // the message loop, so the lambda waits for it instead of checking at once.
        name.setText (text, true);
        EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return status.getText() == expectedStatus; }))
            << text << ": " << status.getText();
    };

    for (const auto& [text, problem] : refused)
    {
        typeName (text, problem);
        EXPECT_EQ (status.findColour (juce::Label::textColourId), StudioColours::error);
        EXPECT_FALSE (save.isEnabled()) << text;

        // Return is still consumed on a refused name but must not save. The click on the disabled
        // button is flushed through the message loop before the check, so a queued click would
        // also be seen.
        EXPECT_TRUE (panel.keyPressed (returnKey));
        save.triggerClick();
        ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
        EXPECT_TRUE (owner.saves.empty()) << text;
    }

    typeName ("Blues", "Creates Blues/Blues.k-studio-kit");
    EXPECT_EQ (status.findColour (juce::Label::textColourId), StudioColours::textDim);
    EXPECT_TRUE (save.isEnabled());

    // With a usable name, Return saves at once: the entry appears without pumping messages.
    EXPECT_TRUE (panel.keyPressed (returnKey));
    ASSERT_EQ (owner.saves.size(), 1u);
    EXPECT_EQ (owner.saves[0].first, "Blues");
    EXPECT_EQ (owner.saves[0].second, fileOf (root.path()));

    // The folder changed on disk since the last keystroke: Return checks again.
    std::filesystem::create_directories (root / "Blues");
    // Return validates again instead of trusting the last keystroke's result. "Blues" now exists,
    // so no second save happens and the button turns off.
    EXPECT_TRUE (panel.keyPressed (returnKey));
    EXPECT_EQ (owner.saves.size(), 1u);
    EXPECT_FALSE (save.isEnabled());

    EXPECT_TRUE (panel.keyPressed (escapeKey));
    EXPECT_EQ (owner.cancels, 1);
    // Keys the panel does not handle return false, so they reach the editor or parent components.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
}

TEST (KitSavePanels, TheOwnerMayDestroyThePanelFromItsSaveCallback)
{
    TestFolder root;
    auto panel = std::make_unique<KitSavePanel> ("Rock", fileOf (root.path()));
    juce::String saved;
    // The callback destroys the panel that called it; the name parameter is taken by value, so it
    // can still be read after the reset.
    panel->onSave = [&] (juce::String name, juce::File)
    {
        panel.reset();
        saved = name;
    };

    child<juce::Button> (*panel, "kit-save-confirm").triggerClick();
    // The click completes through the message loop, so the test waits until the callback has
    // cleared the pointer.
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return panel == nullptr; }));
    EXPECT_EQ (saved, "Rock");
}

TEST (KitSavePanels, LaysOutTheFormAtItsStandardSize)
{
    TestFolder root;
    KitSavePanel panel ("Rock", fileOf (root.path()));

    // The form is 600 by 230 with a 24-pixel right margin: name field 120 + 456 = 576 and confirm
    // 492 + 84 = 576. The folder field ends at 484, 8 pixels before Browse, and Cancel likewise
    // ends at 484, 8 pixels before confirm. The buttons start 10 pixels below the status label's
    // bottom edge (116 + 48 = 164).
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 600, 230));
    EXPECT_EQ (child<juce::TextEditor> (panel, "kit-save-name").getBounds(), juce::Rectangle<int> (120, 24, 456, 32));
    EXPECT_EQ (child<juce::Button> (panel, "kit-save-browse").getBounds(), juce::Rectangle<int> (492, 72, 84, 32));
    EXPECT_EQ (child<juce::TextEditor> (panel, "kit-save-parent-folder").getBounds(), juce::Rectangle<int> (120, 72, 364, 32));
    EXPECT_EQ (child<juce::Label> (panel, "kit-save-status").getBounds(), juce::Rectangle<int> (120, 116, 456, 48));
    EXPECT_EQ (child<juce::Button> (panel, "kit-save-confirm").getBounds(), juce::Rectangle<int> (492, 174, 84, 32));
    EXPECT_EQ (child<juce::Button> (panel, "kit-save-cancel").getBounds(), juce::Rectangle<int> (400, 174, 84, 32));
}

TEST (KitSavePanels, WhileTheFolderChooserIsOpenNothingElseRuns)
{
    TestFolder root;
    // "kits" is a folder holding one file, so the chooser can be pointed at a file inside it.
    writeFile (root / "kits/notes.txt", "not a folder");
    const auto kits = fileOf (root / "kits");

    auto panel = std::make_unique<KitSavePanel> ("Rock", fileOf (root.path()));
    PanelOwner owner (*panel);
    auto& save = child<juce::Button> (*panel, "kit-save-confirm");
    auto& browse = child<juce::Button> (*panel, "kit-save-browse");
    auto& folderField = child<juce::TextEditor> (*panel, "kit-save-parent-folder");

    // Opens the chooser, lets `answer` act on its browser, then closes it with `result`.
    const auto choose = [&] (const std::function<void (juce::FileBrowserComponent&)>& answer, int result)
    {
        // The chooser is expected to be the topmost modal component. While it is open, save and
        // browse are disabled, both keys are refused and direct confirm() and cancel() calls have
        // no effect; owner.saves and owner.cancels are checked afterwards to prove it.
        panel->browse();
        auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (dialog, nullptr);
        auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);

        EXPECT_FALSE (save.isEnabled());
        EXPECT_FALSE (browse.isEnabled());
        EXPECT_FALSE (panel->keyPressed (returnKey));
        EXPECT_FALSE (panel->keyPressed (escapeKey));
        panel->confirm();
        panel->cancel();

        answer (*browser);
        // A result of 1 accepts the chooser and 0 dismisses it. The panel handles the result
        // asynchronously, and re-enabling Browse marks the end of that handling.
        dialog->exitModalState (result);
        EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return browse.isEnabled(); }));
    };

    // Accepting with a file selected leaves the folder unchanged, because the chosen entry is not
    // a folder.
    choose ([&] (juce::FileBrowserComponent& browser)
            {
                browser.setRoot (kits);
                browser.setFileName ("notes.txt"); },
            1);
    EXPECT_EQ (folderField.getText(), fileOf (root.path()).getFullPathName());

    // Dismissing leaves the folder unchanged even though the browser was moved to "kits".
    choose ([&] (juce::FileBrowserComponent& browser)
            { browser.setRoot (kits); },
            0);
    EXPECT_EQ (folderField.getText(), fileOf (root.path()).getFullPathName());

    // Accepting with only the folder shown adopts it, for both text and tooltip.
    choose ([&] (juce::FileBrowserComponent& browser)
            { browser.setRoot (kits); },
            1);
    EXPECT_EQ (folderField.getText(), kits.getFullPathName());
    EXPECT_EQ (folderField.getTooltip(), kits.getFullPathName());
    EXPECT_TRUE (save.isEnabled());

    EXPECT_TRUE (owner.saves.empty());
    EXPECT_EQ (owner.cancels, 0);

    panel->confirm();
    ASSERT_EQ (owner.saves.size(), 1u);
    EXPECT_EQ (owner.saves[0].second, kits);

    // A panel that goes while its chooser is open takes the chooser with it.
    panel->browse();
    panel.reset();
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (SaveBeforeKitSends, ContinuesOnlyAfterASuccessfulSaveWhileTheOwnerExists)
{
    using kalvor::studio::KitSendSelection;
    using kalvor::studio::saveBeforeKitSend;

    juce::Component owner;
    std::vector<KitSendSelection> sent;
    const auto continueSend = [&] (KitSendSelection selection)
    { sent.push_back (std::move (selection)); };

    std::function<void (bool)> completion;
    const auto saveKit = [&] (std::function<void (bool)> done)
    { completion = std::move (done); };

    // With no save needed, the selection goes on immediately and saveKit is never called, so
    // completion stays empty.
    saveBeforeKitSend (owner, false, std::vector<std::uint64_t> { 2, 5 }, saveKit, continueSend);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0], (std::vector<std::uint64_t> { 2, 5 }));
    EXPECT_FALSE (completion);

    // When a save is needed, nothing is sent until saveKit's done callback reports true.
    saveBeforeKitSend (owner, true, std::vector<std::uint64_t> { 1 }, saveKit, continueSend);
    EXPECT_EQ (sent.size(), 1u);
    completion (true);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1], (std::vector<std::uint64_t> { 1 }));

    // A failed save drops the send, here with no selection given.
    saveBeforeKitSend (owner, true, std::nullopt, saveKit, continueSend);
    completion (false);
    EXPECT_EQ (sent.size(), 2u);

    auto closedWindow = std::make_unique<juce::Component>();
    // The owner is destroyed before the save finishes, so even a successful completion sends
    // nothing.
    saveBeforeKitSend (*closedWindow, true, std::nullopt, saveKit, continueSend);
    closedWindow.reset();
    completion (true);
    EXPECT_EQ (sent.size(), 2u);
}
