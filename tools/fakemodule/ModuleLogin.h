#pragma once

#include "tools/fakemodule/FakeModuleServer.h"

#include <set>
#include <string>

namespace httplib
{
    struct Request;
    struct Response;
} // namespace httplib

namespace kalvor::fakemodule
{
    /** Random lower-case hexadecimal text of that many digits. */
    std::string randomHex (std::size_t digits);

    /** The module's password login: a challenge with a fresh nonce and the module's
        salt, an answer checked against hash(nonce + hash(password + salt)), and the
        session cookies handed out. Callers hold the server's lock. */
    class ModuleLogin
    {
    public:
        explicit ModuleLogin (const Options& serverOptions);

        /** True when the module has a password. */
        bool isEnabled() const;

        /** True when the Cookie header carries a session this module handed out. */
        bool hasSession (const std::string& cookieHeader) const;

        /** POST /api/auth_challenge. */
        void challenge (const httplib::Request& request, httplib::Response& response);

        /** POST /api/auth_login. */
        void answer (const httplib::Request& request, httplib::Response& response);

        /** The 32-bit FNV-1a hash over the UTF-16 code units of UTF-8 text, as 8 hex digits. */
        static std::string responseHash (const std::string& utf8);

    private:
        const Options& options;
        std::string salt;
        std::set<std::string> openNonces;
        std::set<std::string> sessions;
    };
} // namespace kalvor::fakemodule
