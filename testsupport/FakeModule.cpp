/*
 * Wraps a fake module server for one test. The server runs on loopback with a system-chosen port,
 * stores into a temporary folder, and is started in the constructor and stopped in the destructor.
 * The request log can be read back as text lines or searched by method and target prefix.
 */
#include "testsupport/FakeModule.h"

#include <stdexcept>

namespace kalvor::testsupport
{
    namespace
    {
        fakemodule::Options withStore (fakemodule::Options options, const std::filesystem::path& store)
        {
            options.store = store;
            options.host = "127.0.0.1";
            // Port 0 asks the system for a free port, so tests running at the same time do not
            // collide.
            options.port = 0;
            return options;
        }
    } // namespace

    // store is declared before server, so it already exists when its path is passed to the
    // server's options.
    FakeModule::FakeModule (fakemodule::Options options) : server (withStore (std::move (options), store.path()))
    {
        server.start();
    }

    FakeModule::~FakeModule()
    {
        server.stop();
    }

    std::vector<std::string> FakeModule::requestLines() const
    {
        std::vector<std::string> lines;
        for (const auto& request : server.requests())
            lines.push_back (request.method + " " + request.target);

        return lines;
    }

    bool FakeModule::hasReceived (const std::string& method, const std::string& targetPrefix) const
    {
        // rfind at position 0 is a starts-with test. An empty prefix matches every request of that
        // method.
        for (const auto& request : server.requests())
            if (request.method == method && request.target.rfind (targetPrefix, 0) == 0)
                return true;

        return false;
    }
} // namespace kalvor::testsupport
