#pragma once

#include "kit/transfer/KitNetworkTransfer.h"

#include <string>

/** The HTTP exchange behind KitNetworkTransfer's default transport: over libcurl on Linux
    (HttpExchangeCurl.cpp), over the framework's URL requests on Windows
    (HttpExchangeJuce.cpp), where the system's HTTP stack verifies HTTPS peers against
    the system's certificate authorities only. */
namespace kalvor::studio::httpexchange
{
    /** Performs one request: the method with its body and headers (Content-Length is left
        to the HTTP stack), no redirects followed, HTTPS peers verified against the
        system's certificate authorities, or only against certificateAuthorityFile when one
        is given (tests use it to trust their own server; on Windows a file given makes the
        exchange fail). Gives up with status 0 when nothing moves for request.timeoutMs,
        when the whole exchange takes longer than request.deadlineMs, when the connection
        fails or the reply is cut off. Throws KitNetworkTransfer::Error code 0 once cancelled (polled every few
        milliseconds while waiting) and code 4 for a reply body above 1 MiB. */
    KitNetworkTransfer::Response perform (const KitNetworkTransfer::Request& request,
                                          const KitNetworkTransfer::CancelCheck& cancelled,
                                          const std::string& certificateAuthorityFile = {});
} // namespace kalvor::studio::httpexchange
