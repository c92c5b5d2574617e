/*
 * Exercises the client's kit upload against a FakeModule that records every request and can be set
 * to delay, cut short, lose or replace the reply of a given step. Each test exports a folder with
 * TestFolder, points a Transfer at the module's address and calls sendKit, after
 * checkKitNameAvailable or checkSelectionUpdate where the flow needs it. It then inspects the
 * request log, the progress calls, the Error text collected by failureOf and the folder the module
 * wrote. The helpers reduce that log to the PUT chunk targets or to whether a DELETE abandoned the
 * transfer, and compare folders as maps from relative path to bytes. Most file contents come from
 * patternBytes, so a shifted or truncated chunk shows up as a byte mismatch.
 */
#include "kit/transfer/tests/TransferTestSupport.h"

#include "app/Utf8Paths.h"
#include "testsupport/OpenSwaps.h"

#include <atomic>
#include <map>

using namespace kalvor::kittransfertests;
using kalvor::fakemodule::Step;
using kalvor::testsupport::FakeModule;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace fs = std::filesystem;

namespace
{
    // Cancellation is reported with code 0; the cancel tests expect exactly this text, whether
    // cancelling before the first request, between chunks or while a chunk's reply is held.
    const std::string cancelledMessage = expected (0, "Sending the kit was cancelled.");

    // Deterministic bytes from a seed: byte i is (i * 31 + seed * 7 + i / 251) mod 256, so seed 1
    // starts 7, 38, 69. The i / 251 term shifts the pattern every 251 bytes, so blocks 1 MiB apart
    // differ, and two seeds give different files of the same size.
    std::string patternBytes (std::size_t size, int seed)
    {
        std::string bytes (size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char> ((i * 31 + static_cast<std::size_t> (seed) * 7 + i / 251) & 0xff);

        return bytes;
    }

    /** Every regular file under the folder by its relative path, with its bytes. */
    std::map<std::string, std::string> treeOf (const fs::path& folder)
    {
        // Only regular files become keys, so empty directories such as empty/folder from
        // writeSmallKit never take part in a comparison; empty files do, mapped to an empty
        // string.
        std::map<std::string, std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
            if (entry.is_regular_file())
                tree[kalvor::studio::genericUtf8Of (entry.path().lexically_relative (folder))] = readFile (entry.path());

        return tree;
    }

    /** The PUT targets the module received, in order. */
    std::vector<std::string> chunkTargets (const FakeModule& module)
    {
        // Each target is cut to start at "/files/", dropping the transfer id in front, so tests
        // compare only file index and offset, e.g. "/files/0?offset=1048576".
        std::vector<std::string> targets;
        for (const auto& request : module.requests())
            if (request.method == "PUT")
                targets.push_back (request.target.substr (request.target.find ("/files/")));

        return targets;
    }

    bool abandoned (const FakeModule& module)
    {
        // The client abandons a transfer with a DELETE on the transfers path; tests use its
        // presence to tell whether cleanup ran.
        return module.hasReceived ("DELETE", "/api/studio-kit-transfers/");
    }

    /** A small exported kit: nested folders, names whose byte order differs from a
        case-blind one, and two empty files. */
    void writeSmallKit (const fs::path& folder)
    {
        writeFile (folder / "default.map.json", R"({"kit": "map"})");
        // In byte order "Sounds/Snare" comes before "Sounds/kick" because 'S' (0x53) is below 'k'
        // (0x6b), the reverse of a case-blind order; "Sounds/..." in turn sorts before the
        // lower-case "all..." and "default..." names.
        writeFile (folder / "Sounds/Snare/hit-1.wav", patternBytes (5000, 1));
        // 70000 bytes still fits one chunk: the test expects a single PUT at offset 0 for file
        // index 1.
        writeFile (folder / "Sounds/kick/hit-1.wav", patternBytes (70000, 2));
        // This file and all.preset.json are empty; they become file indices 2 and 3 and get no
        // chunk, yet the module still creates them.
        writeFile (folder / "Sounds/kick/hit-1.wav.txt", "");
        writeFile (folder / "all.preset.json", "");
        // A folder holding only an empty folder contributes no files.
        fs::create_directories (folder / "empty/folder");
    }
} // namespace

TEST (KitUpload, LargeFileGoesInThreeConfirmedChunks)
{
    TestFolder exported ("export");
    // 2621440 is 2.5 times 1048576, so the file needs two full chunks and a half one.
    const auto bytes = patternBytes (2621440, 3); // 2.5 MiB
    writeFile (exported / "kit.wav", bytes);

    FakeModule module;
    Transfer client (module.address());
    client.checkKitNameAvailable ("Big Kit", never);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    client.sendKit (
        exported.path(), "Big Kit", [&] (std::uint64_t sent, std::uint64_t total)
        { progress.emplace_back (sent, total); },
        never);

    // The offsets step by 1048576; the third chunk carries the remaining 524288 bytes.
    EXPECT_EQ (chunkTargets (module), (std::vector<std::string> { "/files/0?offset=0", "/files/0?offset=1048576", "/files/0?offset=2097152" }));
    // Progress arrives as (bytes sent so far, total): once before each chunk and once at the end,
    // four calls for three chunks.
    EXPECT_EQ (progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>> { { 0, 2621440 }, { 1048576, 2621440 }, { 2097152, 2621440 }, { 2621440, 2621440 } }));
    // The POST creates the transfer; a successful send is never followed by a DELETE.
    EXPECT_TRUE (module.hasReceived ("POST", "/api/studio-kit-transfers/"));
    EXPECT_FALSE (abandoned (module));
    EXPECT_EQ (readFile (module.kitFolder ("Big Kit") / "kit.wav"), bytes);
    // The module was given no reload warning, so the client keeps none.
    EXPECT_TRUE (client.lastReloadWarning.empty());
}

TEST (KitUpload, FilesGoInByteOrderEmptyOnesWithoutChunkAndArriveIdentical)
{
    TestFolder exported ("export");
    writeSmallKit (exported.path());

    // The warning is padded with spaces; the check below expects it trimmed.
    auto options = kalvor::fakemodule::Options {};
    options.reloadWarning = "  Reload the kit on kalvor.  ";
    FakeModule module (options);
    Transfer client (module.address());
    // The kit name carries a two-byte UTF-8 character, so it must reach the module's kit folder
    // byte for byte.
    client.checkKitNameAvailable ("Small \xc3\x9c", never);
    // No progress callback is passed; an empty function is accepted.
    client.sendKit (exported.path(), "Small \xc3\x9c", {}, never);

    // Sorted: Sounds/Snare/hit-1.wav, Sounds/kick/hit-1.wav, Sounds/kick/hit-1.wav.txt,
    // all.preset.json, default.map.json; the empty files 2 and 3 get no chunk.
    EXPECT_EQ (chunkTargets (module), (std::vector<std::string> { "/files/0?offset=0", "/files/1?offset=0", "/files/4?offset=0" }));
    // The tree comparison shows the two empty files arrived although no chunk was sent for them.
    EXPECT_EQ (treeOf (module.kitFolder ("Small \xc3\x9c")), treeOf (exported.path()));
    EXPECT_EQ (client.lastReloadWarning, "Reload the kit on kalvor.");
}

TEST (KitUpload, CancelledJobSendsNothing)
{
    TestFolder exported ("export");
    writeSmallKit (exported.path());
    FakeModule module;
    Transfer client (module.address());

    // The cancel check is true from the start, so sendKit throws code 0 before sending any request
    // and the module's log stays empty.
    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (exported.path(), "Rock", {}, []
                                            { return true; }); }),
               cancelledMessage);
    EXPECT_TRUE (module.requests().empty());
}

TEST (KitUpload, CancellingBetweenChunksAbandonsTheTransfer)
{
    TestFolder exported ("export");
    writeFile (exported / "kit.wav", patternBytes (2621440, 4));
    FakeModule module;
    Transfer client (module.address());

    std::atomic<bool> cancel { false };
    // The first progress call is (0, total) and leaves cancel false; the call after the first
    // chunk has sent = 1048576 and sets it, so the send stops before the second chunk.
    const auto stopAfterFirstChunk = [&] (std::uint64_t sent, std::uint64_t)
    { cancel = sent > 0; };

    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (exported.path(), "Rock", stopAfterFirstChunk, [&]
                                            { return cancel.load(); }); }),
               cancelledMessage);
    // One PUT only, where the 2.5 MiB file would otherwise take three.
    EXPECT_EQ (chunkTargets (module).size(), 1u);
    EXPECT_TRUE (abandoned (module));
    // The last request is the DELETE, and its 200 shows the module accepted dropping the transfer.
    EXPECT_EQ (module.requests().back().status, 200) << "the module dropped the transfer";
    // Nothing of the cancelled kit is left installed.
    EXPECT_FALSE (fs::exists (module.kitFolder ("Rock")));
}

TEST (KitUpload, CancellingDuringAChunkAbortsItAndAbandonsTheTransfer)
{
    TestFolder exported ("export");
    writeFile (exported / "kit.wav", patternBytes (3000, 5));

    kalvor::fakemodule::Options options;
    // The module holds its reply to every chunk for 60 seconds, so a client that waited for that
    // reply would hang for a minute.
    options.slowReplyMs = 60000;
    options.slowSteps = { Step::chunk };
    FakeModule module (options);
    Transfer client (module.address());

    // Cancel becomes true as soon as the module has seen a PUT, that is, while the chunk's reply
    // is still held back.
    const auto cancelled = [&module]
    { return module.hasReceived ("PUT", "/api/"); };
    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (exported.path(), "Rock", {}, cancelled); }),
               cancelledMessage);

    const auto requests = module.requests();
    // The POST that created the transfer, the unanswered PUT, and the DELETE, nothing more.
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].method, "PUT");
    EXPECT_FALSE (requests[1].answered) << "the chunk's reply was still held back";
    EXPECT_EQ (requests[2].method, "DELETE");
}

TEST (KitUpload, FailuresAfterTheTransferExistsAbandonIt)
{
    TestFolder exported ("export");
    writeFile (exported / "kit.wav", patternBytes (4000, 6));

    // A label for the failure output, the module's options, the exact failure text, and whether a
    // DELETE is expected.
    struct Case
    {
        const char* what;
        kalvor::fakemodule::Options options;
        std::string failure;
        bool deletes;
    };

    kalvor::fakemodule::Options cutChunk;
    cutChunk.cutChunkShort = true;
    kalvor::fakemodule::Options newerModule;
    newerModule.protocolVersion = 2;

    const std::string badId = expected (4, "kalvor returned an invalid transfer identifier.");

    // Once creation returned an id, each later failure here ends with a DELETE, including a
    // creation reply with protocol 2; a refused creation or an invalid id leaves nothing to
    // delete. A conflict on creation surfaces the module's error text alone with code 2, while
    // chunk and completion failures use code 5 with the HTTP status and any error text appended.
    const Case cases[] {
        { "chunk confirmed one byte short", cutChunk, expected (4, "kalvor did not confirm all bytes of the uploaded file."), true },
        { "creation with protocol 2", newerModule, expected (4, "kalvor uses an incompatible kit-transfer API. Update kalvor and Studio, then try again."), true },
        { "conflict on a chunk", cannedAt (Step::chunk, 409, R"({"error": "Busy"})"), expected (5, "kalvor could not receive the kit (HTTP 409). Busy"), true },
        { "conflict on creation", cannedAt (Step::create, 409, R"({"error": "Kit is playing"})"), expected (2, "Kit is playing"), false },
        { "id with a space", cannedAt (Step::create, 201, R"({"id": "a b", "protocolVersion": 1})"), badId, false },
        { "id of 201 characters", cannedAt (Step::create, 201, R"({"id": ")" + std::string (201, 'a') + R"(", "protocolVersion": 1})"), badId, false },
        { "numeric id", cannedAt (Step::create, 201, R"({"id": 12, "protocolVersion": 1})"), badId, false },
        { "completion refused", cannedAt (Step::complete, 500, ""), expected (5, "kalvor could not receive the kit (HTTP 500)."), true },
    };

    // Each case gets a fresh module, so no request log or kit folder carries over.
    for (const auto& c : cases)
    {
        FakeModule module (c.options);
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.sendKit (exported.path(), "Rock", {}, never); }),
                   c.failure)
            << c.what;
        EXPECT_EQ (abandoned (module), c.deletes) << c.what;
        // In none of the cases is a kit folder left on the module.
        EXPECT_FALSE (fs::exists (module.kitFolder ("Rock"))) << c.what;
    }
}

TEST (KitUpload, LostCompletionReplyOfAnInstalledKitIsASuccess)
{
    TestFolder exported ("export");
    writeSmallKit (exported.path());

    kalvor::fakemodule::Options options;
    // The module installs the kit but drops the reply to the completion request.
    options.loseCompletionReply = true;
    options.reloadWarning = "Reload needed";
    FakeModule module (options);
    Transfer client (module.address());

    client.sendKit (exported.path(), "Rock", {}, never);

    const auto lines = module.requestLines();
    ASSERT_GE (lines.size(), 2u);
    // The next-to-last request line ends with "/complete", the nine characters the substr takes.
    EXPECT_EQ (lines[lines.size() - 2].substr (lines[lines.size() - 2].size() - 9), "/complete");
    // rfind with position 0 is a prefix test: the last request is a GET on the transfer, sent
    // after the completion reply was lost.
    EXPECT_EQ (lines.back().rfind ("GET /api/studio-kit-transfers/", 0), 0u) << "the client asked whether the kit arrived";
    EXPECT_FALSE (abandoned (module));
    // The reload warning still reaches the client though the completion reply never arrived.
    EXPECT_EQ (client.lastReloadWarning, "Reload needed");
    EXPECT_EQ (treeOf (module.kitFolder ("Rock")), treeOf (exported.path()));
}

TEST (KitUpload, CompletionThatTimesOutWhileTheModuleFinishesIsConfirmed)
{
    TestFolder exported ("export");
    writeFile (exported / "kit.wav", patternBytes (1000, 7));

    kalvor::fakemodule::Options options;
    options.slowReplyMs = 60000;
    options.slowSteps = { Step::complete };
    FakeModule module (options);

    // The real transport with the completion's five minutes cut to a second and a half.
    Transfer client (module.address(), [] (const Transfer::Request& request, const Transfer::CancelCheck& cancelled)
                     {
                         auto shortened = request;
                         // Only a request carrying the 300000 ms timeout, the completion per the
                         // comment above, is shortened; every other request reaches the real
                         // transport with its own timeout.
                         if (request.timeoutMs == 300000)
                             shortened.timeoutMs = 1500;
                         return Transfer::httpRequest (shortened, cancelled); });

    // The completion times out after 1.5 s while the module holds its reply, yet sendKit returns
    // normally, nothing is deleted and the kit is installed.
    client.sendKit (exported.path(), "Rock", {}, never);

    EXPECT_FALSE (abandoned (module));
    EXPECT_EQ (readFile (module.kitFolder ("Rock") / "kit.wav"), patternBytes (1000, 7));
}

TEST (KitUpload, SelectionGoesIntoTheCheckedKit)
{
    TestFolder wholeKit ("export");
    writeSmallKit (wholeKit.path());
    TestFolder selection ("selection");
    // The selection holds one file of the kit with new content.
    writeFile (selection / "Sounds/kick/hit-1.wav", "new kick");

    FakeModule module;
    Transfer client (module.address());
    client.checkKitNameAvailable ("Rock", never);
    // First the whole kit is installed under "Rock".
    client.sendKit (wholeKit.path(), "Rock", {}, never);

    // A selection check against a kit the module lacks fails with code 4.
    EXPECT_EQ (failureOf ([&]
                          { client.checkSelectionUpdate ("Other", never); }),
               expected (4, "kalvor did not confirm the existing kit for this selection update."));
    const auto before = module.requests().size();
    // A failed check for another kit does not allow a selection send to "Rock": sendKit refuses
    // with code 6, and the unchanged request count shows it refused before contacting the module.
    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (selection.path(), "Rock", {}, never); }),
               expected (6, "Check the destination kit before sending selected instruments."));
    EXPECT_EQ (module.requests().size(), before);

    client.checkSelectionUpdate ("Rock", never);
    client.sendKit (selection.path(), "Rock", {}, never);
    // selectionUpdate reports that the last send was a selection update.
    EXPECT_TRUE (client.selectionUpdate);

    // Files outside the selection keep their whole-kit content; only the one path takes the new
    // bytes.
    auto expectedTree = treeOf (wholeKit.path());
    expectedTree["Sounds/kick/hit-1.wav"] = "new kick";
    EXPECT_EQ (treeOf (module.kitFolder ("Rock")), expectedTree);
}

TEST (KitUpload, SelectionNotConfirmedByTheModuleIsAbandoned)
{
    TestFolder selection ("selection");
    writeFile (selection / "a.wav", "a");

    // The canned check claims "Rock" is available at revision r1, though the module holds no such
    // kit.
    FakeModule module (cannedAt (Step::check, 200, R"({"protocolVersion": 1, "selectionSupported": true, "available": true, "revision": "r1"})"));
    Transfer client (module.address());
    client.checkSelectionUpdate ("Rock", never);

    // The real module refuses the unknown kit with a conflict before any id exists.
    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (selection.path(), "Rock", {}, never); }),
               expected (2, "The kit changed on kalvor since it was checked."));
    // The refusal came before any id existed, so there is nothing to delete.
    EXPECT_FALSE (abandoned (module));

    // cannedAt nests: the inner call sets the check reply and the outer adds a creation reply
    // whose mode is "kit" rather than a selection.
    FakeModule wholeKitModule (cannedAt (Step::create, 201, R"({"id": "t1", "protocolVersion": 1, "mode": "kit"})", cannedAt (Step::check, 200, R"({"protocolVersion": 1, "selectionSupported": true, "available": true, "revision": "r1"})")));
    Transfer other (wholeKitModule.address());
    other.checkSelectionUpdate ("Rock", never);
    // Creation answered with an id but the wrong mode, so the client fails with code 4 before any
    // chunk and deletes transfer t1.
    EXPECT_EQ (failureOf ([&]
                          { other.sendKit (selection.path(), "Rock", {}, never); }),
               expected (4, "kalvor did not confirm a selection update. No sound files were sent."));
    EXPECT_TRUE (wholeKitModule.hasReceived ("DELETE", "/api/studio-kit-transfers/t1"));
}

TEST (KitUpload, FileThatGrowsAfterTheScanStopsTheSend)
{
    TestFolder exported ("export");
    writeFile (exported / "kit.wav", patternBytes (2000, 8));

    FakeModule module;
    Transfer client (module.address());

    // The progress call at (0, total) comes after the scan and before the first chunk.
    const auto grow = [&] (std::uint64_t sent, std::uint64_t)
    {
        // Only the call at sent 0 rewrites the file, one byte longer than scanned.
        if (sent == 0)
            writeFile (exported / "kit.wav", patternBytes (2001, 8));
    };

    // The size recorded by the scan no longer matches, so sending stops with code 6.
    EXPECT_EQ (failureOf ([&]
                          { client.sendKit (exported.path(), "Rock", grow, never); }),
               expected (6, "An exported file changed while the kit was being sent."));
    // The transfer already existed when the change was found, so it is deleted.
    EXPECT_TRUE (abandoned (module));
}

// What is sent comes from the file that was checked, a regular file of its size opened
// without following a link: what stands in its place by the time it is opened is neither
// sent nor waited for.
TEST (KitUpload, AFileSwappedAsItIsOpenedIsNotSent)
{
    // Each swap replaces the exported file as it is opened; the folder case runs on every
    // platform, the link and fifo cases only outside Windows.
    std::vector<std::pair<std::string, std::function<void (const fs::path&, const fs::path&)>>> swaps {
        { "folder", [] (const fs::path& file, const fs::path&)
          {
              fs::remove (file);
              fs::create_directories (file);
          } },
    };
#if ! defined(_WIN32)
    // The secret has the same 2000 bytes as the real file, so a size check alone would not catch
    // this link.
    swaps.emplace_back ("link to a secret of its size", [] (const fs::path& file, const fs::path& secret)
                        { kalvor::testsupport::replaceWithLink (file, secret); });
    // Opening a fifo for reading blocks until a writer appears; the test expects the client
    // neither to send it nor to wait on it.
    swaps.emplace_back ("fifo", [] (const fs::path& file, const fs::path&)
                        { kalvor::testsupport::replaceWithFifo (file); });
#endif

    for (const auto& [name, swap] : swaps)
    {
        // Labels every failure with the swap's name.
        SCOPED_TRACE (name);
        TestFolder exported ("export");
        TestFolder elsewhere ("secret");
        const auto file = exported / "kit.wav";
        writeFile (file, patternBytes (2000, 8));
        writeFile (elsewhere / "secret", patternBytes (2000, 9));

        FakeModule module;
        Transfer client (module.address());

        // swapFile is captured by reference because a C++17 lambda cannot capture the structured
        // binding swap directly.
        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (file, [&, &swapFile = swap]
                                                              { swapFile (file, elsewhere / "secret"); });
        EXPECT_EQ (failureOf ([&]
                              { client.sendKit (exported.path(), "Rock", {}, never); }),
                   expected (6, "An exported file changed while the kit was being sent."));
        // Confirms the swap really ran, so the refusal is not about a file that was never
        // replaced.
        EXPECT_TRUE (swapAtOpen.swapped());
        // No bytes of either file reached the module.
        EXPECT_TRUE (chunkTargets (module).empty());
        EXPECT_TRUE (abandoned (module));
    }
}
