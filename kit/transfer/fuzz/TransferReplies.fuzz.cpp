// The module's replies as the kit-transfer client reads them: every request of a login,
// both checks and a send gets the input's body (after its first byte). The first byte
// picks the status: the one the step expects, or one of the failures the client judges.

#include "kit/transfer/KitNetworkTransfer.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;
using kalvor::studio::KitNetworkTransfer;

namespace
{
    // The id and the one exported file the committed seeds answer to.
    constexpr const char* exportedBytes = "0123456789";

    int statusFor (const KitNetworkTransfer::Request& request, std::uint8_t choice)
    {
        constexpr int failures[] = { 409, 500, 401, 404, 302 };
        const auto pick = choice % 6;

        if (pick > 0)
            return failures[pick - 1];

        const bool creation = request.method == "POST" && request.url.ends_with ("/api/studio-kit-transfers");
        return creation ? 201 : 200;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    if (size == 0)
        return 0;

    const auto choice = data[0];
    const std::string body (textOf (data + 1, size - 1));

    const auto exportFolder = emptyFolder ("kit-export");
    writeBytes (exportFolder / "default.map.json", exportedBytes);

    KitNetworkTransfer client ("http://127.0.0.1:9", [&] (const KitNetworkTransfer::Request& request, const KitNetworkTransfer::CancelCheck&)
                               {
                                   KitNetworkTransfer::Response response;
                                   response.status = statusFor (request, choice);
                                   response.body = body;
                                   response.headers.emplace ("Set-Cookie", "kalvor_session=fuzz; Path=/");
                                   return response; });

    const auto attempt = [] (auto&& step)
    {
        try
        {
            step();
        }
        catch (const KitNetworkTransfer::Error&)
        {
        }
    };

    attempt ([&]
             { client.login ("secret", {}); });
    attempt ([&]
             { client.checkKitNameAvailable ("Rock", {}); });
    attempt ([&]
             { client.sendKit (exportFolder, "Rock", {}, {}); });
    attempt ([&]
             { client.checkSelectionUpdate ("Rock", {}); });
    attempt ([&]
             { client.sendKit (exportFolder, "Rock", {}, {}); });

    return 0;
}
