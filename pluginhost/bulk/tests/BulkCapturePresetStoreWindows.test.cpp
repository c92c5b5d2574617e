// The bulk preset store on Windows, whose file system takes a name in any letter case:
// a factory folder stays one however a path spells it.

#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "pluginhost/bulk/tests/PresetStoreFixtures.h"
#include "testsupport/Exceptions.h"

#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using namespace kalvor::pluginhost::presetstorefixtures;
using kalvor::studio::fileOf;
using kalvor::testsupport::messageOf;

// root/FACTORY spells the factory folder in capitals, and the store must treat it as that folder:
// it reports a file under it as factory, refuses a new save there and an approved replacement of
// the existing preset, and refuses a store whose user folder lies inside it. The snapshot shows no
// attempt wrote anything.
TEST (BulkCapturePresetStoreLetterCase, AFactoryFolderInOtherLettersIsStillTheFactoryFolder)
{
    PresetFolders folders;
    const auto store = folders.store();
    const auto shouted = folders.root / "FACTORY";
    writePreset (folders.factory / "factory.json", named ("Factory"));
    const auto before = contentsOf (folders.factory);

    EXPECT_TRUE (store.isInFactoryDirectory (fileOf (shouted / "factory.json")));
    EXPECT_EQ (messageOf ([&]
                          { store.saveAs (fileOf (shouted / "new.json"), named ("Rock"), false); }),
               "Cannot save bulk capture presets into a factory directory");
    EXPECT_EQ (messageOf ([&]
                          { store.saveAs (fileOf (shouted / "factory.json"), named ("Rock"), true); }),
               "Cannot save bulk capture presets into a factory directory");
    // Here the factory folder is passed in its own spelling while the user path uses the capitals.
    EXPECT_EQ (messageOf ([&]
                          { BulkCapturePresetStore (fileOf (shouted / "user"), { fileOf (folders.factory) }); }),
               "User bulk capture presets must be outside factory directories");
    EXPECT_EQ (contentsOf (folders.factory), before);
}
