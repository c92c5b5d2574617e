/*
 * Starts the fake module as its own program with port 0, a non-ASCII password, a store folder and
 * a reload warning, and reads its address from the first line it prints. The client then logs in,
 * checks the name and sends a kit holding one 3000-byte sound. The sound must land whole in the
 * store under the kit's name, and the warning must reach the client.
 */
#include "kit/transfer/tests/TransferTestSupport.h"

#include "app/Utf8Paths.h"

using namespace kalvor::kittransfertests;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (FakeModuleProgram, RunByHandItReceivesAKitFromTheClient)
{
    TestFolder store ("store");
    TestFolder exported ("export");
    writeFile (exported / "sounds/kick.wav", std::string (3000, 'k'));

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { KALVOR_FAKEMODULE_PROGRAM, "--port", "0", "--password", juce::String::fromUTF8 ("p\xc3\xa4ss"), "--store", kalvor::studio::utf8Of (store.path()), "--reload-warning", "Reload it" },
                                juce::ChildProcess::wantStdOut));

    // The first line names the address: "Fake kalvor module at http://127.0.0.1:<port>, ...".
    std::string banner;
    for (char c = 0; program.readProcessOutput (&c, 1) == 1 && c != '\n';)
        banner += c;

    const auto at = banner.find ("http://");
    ASSERT_NE (at, std::string::npos) << banner;
    const auto address = banner.substr (at, banner.find (',', at) - at);

    Transfer client (address);
    client.login ("p\xc3\xa4ss", never);
    client.checkKitNameAvailable ("Rock", never);
    client.sendKit (exported.path(), "Rock", {}, never);

    EXPECT_EQ (client.lastReloadWarning, "Reload it");
    EXPECT_EQ (readFile (store / "Rock/sounds/kick.wav"), std::string (3000, 'k'));
    program.kill();
}
