// The fake module's store as a person sending kits to it meets it, through plain HTTP
// requests to the real server.

#include "testsupport/FakeModule.h"
#include "testsupport/TestFolder.h"
#include "tools/fakemodule/FakeModuleJson.h"

#include "app/Utf8Paths.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using kalvor::testsupport::FakeModule;
using kalvor::testsupport::readFile;
using kalvor::testsupport::writeFile;

namespace
{
    using Files = std::map<std::string, std::string>;

    /** Every regular file below the folder by its relative path, with its content. */
    Files filesIn (const fs::path& folder)
    {
        // Keys are paths relative to the folder in generic UTF-8, such as "Sounds/kick.wav", so
        // they compare equal to the Files a test sent. Only regular files are taken, so an empty
        // subfolder adds nothing.
        Files files;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
            if (entry.is_regular_file())
                files[kalvor::studio::genericUtf8Of (fs::relative (entry.path(), folder))] = readFile (entry.path());

        return files;
    }

    /** The transfer API spoken by hand, one request at a time. */
    class Sender
    {
    public:
        // The client is public, so tests can also send raw requests that Sender has no method for.
        explicit Sender (const FakeModule& module) : client (module.address()) {}

        /** Creates a transfer of these files; the reply, and the transfer's id when created. */
        httplib::Result create (const std::string& kitName, const Files& files, std::string& id)
        {
            // Builds the files array from path and size, e.g. {"path":"Sounds/kick.wav","size":4}.
            // Paths and the kit name are pasted into the JSON as they are.
            std::string list;
            // Files is a std::map, so files are listed in sorted path order: "Sounds/kick.wav"
            // comes before "kit.map.json" because 'S' sorts before 'k'. The file indexes used by
            // upload follow this order.
            for (const auto& [path, content] : files)
                list += std::string (list.empty() ? "" : ",") + "{\"path\":\"" + path + "\",\"size\":" + std::to_string (content.size()) + "}";

            auto result = client.Post ("/api/studio-kit-transfers", "{\"kitName\":\"" + kitName + "\",\"files\":[" + list + "]}", "application/json");
            // The id is set only on a 201 reply; otherwise the caller's id is left as it was.
            if (result && result->status == 201)
                id = kalvor::fakemodule::json::stringMember (*kalvor::fakemodule::json::parseObject (result->body), "id").value_or ("");

            return result;
        }

        // Sends bytes for file number index, to be placed at offset in that file; the default
        // offset 0 sends a whole file in one chunk.
        httplib::Result upload (const std::string& id, int index, const std::string& bytes, std::uint64_t offset = 0)
        {
            return client.Put (path (id) + "/files/" + std::to_string (index) + "?offset=" + std::to_string (offset), bytes, "application/octet-stream");
        }

        httplib::Result complete (const std::string& id) { return client.Post (path (id) + "/complete", "{}", "application/json"); }

        // Abandoning is a DELETE on the transfer itself.
        httplib::Result abandon (const std::string& id) { return client.Delete (path (id)); }

        /** A whole transfer of these files; the completion's status. */
        int send (const std::string& kitName, const Files& files)
        {
            // Runs create, one upload per file and complete. The result is the create status when
            // creation is not 201, and 0 when a request gets no reply.
            std::string id;
            if (const auto created = create (kitName, files, id); ! created || created->status != 201)
                return created ? created->status : 0;

            int index = 0;
            for (const auto& [path, content] : files)
                if (! content.empty())
                    upload (id, index++, content);
                else
                    ++index;

            const auto completed = complete (id);
            return completed ? completed->status : 0;
        }

        httplib::Client client;

    private:
        static std::string path (const std::string& id) { return "/api/studio-kit-transfers/" + id; }
    };
} // namespace

// A stored kit survives every transfer that ends short of completion, and only a completed new
// transfer of the same name replaces it.
TEST (FakeModuleStore, AStoredKitStaysUntilANewTransferOfItCompletes)
{
    FakeModule module;
    Sender sender (module);
    const Files stored { { "kit.map.json", "{\"pads\": 1}" }, { "Sounds/kick.wav", "kick" } };
    ASSERT_EQ (sender.send ("Rock", stored), 200);
    ASSERT_EQ (filesIn (module.kitFolder ("Rock")), stored);

    // Each way a transfer can end short of completion, with the reply the sender gets.
    const struct
    {
        const char* how;
        int status;
        // Each failure is a function, so the table's transfers run one after another against the
        // same module and the same stored kit.
        std::function<httplib::Result()> transfer;
    } failures[] = {
        { "a transfer of no files", 400, [&]
          {
              std::string id;
              // With no files, creation itself is refused with 400, and that reply is the one
              // checked.
              return sender.create ("Rock", {}, id);
          } },
        { "a transfer whose files did not all arrive", 409, [&]
          {
              std::string id;
              // Two files are announced but only index 0 gets bytes, so completion is refused with
              // 409.
              sender.create ("Rock", { { "kit.map.json", "{}" }, { "Sounds/snare.wav", "snare" } }, id);
              sender.upload (id, 0, "{}");
              return sender.complete (id);
          } },
        { "an abandoned transfer", 409, [&]
          {
              std::string id;
              sender.create ("Rock", { { "kit.map.json", "{}" } }, id);
              sender.upload (id, 0, "{}");
              // After abandoning, the transfer cannot be completed, and completion gets 409.
              sender.abandon (id);
              return sender.complete (id);
          } },
        { "a transfer the module fails to install", 500, [&]
          {
              std::string id;
              sender.create ("Rock", { { "kit.map.json", "{}" } }, id);
              sender.upload (id, 0, "{}");
              // Something in the store where the module puts the new kit together.
              writeFile (module.kitFolder ("Rock").parent_path() / (".incoming-" + id), "in the way");
              return sender.complete (id);
          } },
    };

    for (const auto& failure : failures)
    {
        const auto reply = failure.transfer();
        ASSERT_TRUE (reply) << failure.how;
        EXPECT_EQ (reply->status, failure.status) << failure.how;
        // After every failure the stored kit must still hold exactly its original files.
        EXPECT_EQ (filesIn (module.kitFolder ("Rock")), stored) << failure.how;

        // No folder of this machine reaches the sender.
        EXPECT_EQ (reply->body.find (kalvor::studio::utf8Of (fs::temp_directory_path())), std::string::npos) << failure.how << ": " << reply->body;
        EXPECT_EQ (reply->body.find (kalvor::studio::utf8Of (module.kitFolder ("Rock").parent_path())), std::string::npos) << failure.how << ": " << reply->body;
    }

    const Files replacement { { "kit.map.json", "{\"pads\": 2}" } };
    // A completed transfer replaces the whole kit: Sounds/kick.wav is gone, and only the new map
    // stays.
    ASSERT_EQ (sender.send ("Rock", replacement), 200);
    EXPECT_EQ (filesIn (module.kitFolder ("Rock")), replacement);

    // Nothing of the replaced kit or of the swaps stays in the store.
    std::vector<std::string> storeEntries;
    // The store must hold only "Rock", so the file written in the way of the failed install must
    // be gone as well.
    for (const auto& entry : fs::directory_iterator (module.kitFolder ("Rock").parent_path()))
        storeEntries.push_back (kalvor::studio::utf8Of (entry.path().filename()));
    EXPECT_EQ (storeEntries, std::vector<std::string> { "Rock" });
}

TEST (FakeModuleStore, NumbersAndTextsBeyondWhatAChunkCanNameAreRefusedAsSuch)
{
    FakeModule module;
    Sender sender (module);
    std::string id;
    // The transfer has a single file, so 0 is the only valid index, and 0 is the only offset
    // expected next.
    ASSERT_EQ (sender.create ("Rock", { { "kit.map.json", "{}" } }, id)->status, 201);

    // Sends "{}" as chunk bytes to a target below this transfer's path.
    const auto put = [&] (const std::string& target)
    { return sender.client.Put ("/api/studio-kit-transfers/" + id + target, "{}", "application/octet-stream"); };

    // An index past the file list, even one too big for any integer, is a missing file (404). An
    // offset other than the expected 0, whether too big, negative or left out, is a conflict (409)
    // that names the offset expected.
    const struct
    {
        std::string target;
        int status;
        const char* error;
    } cases[] = {
        { "/files/99999999999999999999999?offset=0", 404, "No such file in this transfer." },
        { "/files/1?offset=0", 404, "No such file in this transfer." },
        { "/files/0?offset=99999999999999999999999", 409, "Expected the chunk at offset 0." },
        { "/files/0?offset=-1", 409, "Expected the chunk at offset 0." },
        { "/files/0", 409, "Expected the chunk at offset 0." },
    };

    for (const auto& c : cases)
    {
        const auto reply = put (c.target);
        ASSERT_TRUE (reply) << c.target;
        EXPECT_EQ (reply->status, c.status) << c.target;
        // The whole body must equal errorBody of the message, not just contain it.
        EXPECT_EQ (reply->body, kalvor::fakemodule::json::errorBody (c.error)) << c.target;
    }

    // A body nested far deeper than any request needs is refused, not followed down.
    const auto deep = sender.client.Post ("/api/studio-kit-transfers", std::string (200000, '[') + std::string (200000, ']'), "application/json");
    ASSERT_TRUE (deep);
    EXPECT_EQ (deep->status, 400);
}
