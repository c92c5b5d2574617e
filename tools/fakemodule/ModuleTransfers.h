#pragma once

#include "tools/fakemodule/FakeModuleServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace httplib
{
    struct Request;
    struct Response;
} // namespace httplib

namespace kalvor::fakemodule
{
    /** The module's kit transfers: the name and selection checks, transfers staged file
        by file with checked offsets, completion into the store and abandonment.
        Callers hold the server's lock. */
    class ModuleTransfers
    {
    public:
        explicit ModuleTransfers (const Options& serverOptions);

        /** Uploads are staged here until their transfer completes. */
        void setStagingRoot (const std::filesystem::path& folder);
        void removeStagingRoot();

        std::filesystem::path kitFolder (const std::string& kitName) const;

        /** GET /api/studio-kit-transfers/check?name=...[&mode=selection]. */
        void check (const httplib::Request& request, httplib::Response& response);

        /** POST /api/studio-kit-transfers. */
        void create (const httplib::Request& request, httplib::Response& response);

        /** PUT /api/studio-kit-transfers/<id>/files/<index>?offset=<offset>. */
        void receiveChunk (const httplib::Request& request, httplib::Response& response);

        /** POST /api/studio-kit-transfers/<id>/complete; true when the kit was installed. */
        bool complete (const httplib::Request& request, httplib::Response& response);

        /** GET /api/studio-kit-transfers/<id>. */
        void describe (const httplib::Request& request, httplib::Response& response);

        /** DELETE /api/studio-kit-transfers/<id>. */
        void abandon (const httplib::Request& request, httplib::Response& response);

    private:
        struct StagedFile
        {
            std::string path;
            std::uint64_t size = 0;
            std::uint64_t received = 0;
        };

        struct Transfer
        {
            std::string id;
            std::string kitName;
            bool selection = false;
            std::string state = "receiving";
            std::vector<StagedFile> files;
        };

        Transfer* findTransfer (const httplib::Request& request, httplib::Response& response);
        std::string revisionOf (const std::string& kitName) const;
        void install (const Transfer& transfer);

        const Options& options;
        std::filesystem::path stagingRoot;
        std::map<std::string, Transfer> transfers;
        std::map<std::string, int> revisions;
    };
} // namespace kalvor::fakemodule
