#pragma once

#include "kit/transfer/KitNetworkTransfer.h"
#include "testsupport/FakeModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kalvor::kittransfertests
{
    using Transfer = kalvor::studio::KitNetworkTransfer;

    /** "code N: message" of the Error the call throws, or what went wrong instead. */
    inline std::string failureOf (const std::function<void()>& call)
    {
        try
        {
            call();
            return "no error";
        }
        catch (const Transfer::Error& e)
        {
            return "code " + std::to_string (e.code) + ": " + e.what();
        }
        catch (const std::exception& e)
        {
            return std::string ("other exception: ") + e.what();
        }
    }

    inline std::string expected (int code, const std::string& message)
    {
        return "code " + std::to_string (code) + ": " + message;
    }

    /** A module whose step answers with this canned reply. */
    inline fakemodule::Options cannedAt (fakemodule::Step step, int status, const std::string& body, fakemodule::Options options = {})
    {
        fakemodule::CannedReply reply;
        reply.status = status;
        reply.body = body;
        options.cannedReplies[step] = reply;
        return options;
    }

    inline const Transfer::CancelCheck never {};
} // namespace kalvor::kittransfertests
