#pragma once

#include "testsupport/TestFolder.h"
#include "tools/fakemodule/FakeModuleServer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::testsupport
{
    /** A fake drum module serving on a free loopback port for the length of one test,
        with its own store folder. Stops, and cuts short held-back replies, when it goes. */
    class FakeModule
    {
    public:
        /** Starts the server with these options; the store and the port are chosen here. */
        explicit FakeModule (fakemodule::Options options = {});
        ~FakeModule();

        FakeModule (const FakeModule&) = delete;
        FakeModule& operator= (const FakeModule&) = delete;

        /** The address to give the kit-transfer client, e.g. "http://127.0.0.1:40123". */
        std::string address() const { return server.address(); }

        /** Stops serving now (to test an unreachable module). */
        void stop() { server.stop(); }

        /** Where a completed kit of this name was stored. */
        std::filesystem::path kitFolder (const std::string& kitName) const { return server.kitFolder (kitName); }

        std::vector<fakemodule::LoggedRequest> requests() const { return server.requests(); }

        /** "METHOD target" of every request so far, in arrival order. */
        std::vector<std::string> requestLines() const;

        /** True once a request with this method whose target starts with the prefix has arrived. */
        bool hasReceived (const std::string& method, const std::string& targetPrefix) const;

    private:
        TestFolder store { "fake-module-store" };
        fakemodule::FakeModuleServer server;
    };

    /** Writes a self-signed certificate valid for 127.0.0.1 and localhost, usable as its own
        certificate authority, and its private key, both as PEM files. */
    void writeSelfSignedCertificate (const std::filesystem::path& certificateFile, const std::filesystem::path& privateKeyFile);
} // namespace kalvor::testsupport
