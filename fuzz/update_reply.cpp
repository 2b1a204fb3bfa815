// The update service's reply as the update check reads it: any bytes, handed over
// in pieces of any size, kept up to a cap and searched for the marker; and any text
// as the service address that the client checks before it connects, and as the
// address a redirect sends it on to.
#include "FuzzSupport.h"
#include "UpdateCheck.h"
#include "UrlFetch.h"

#include <algorithm>
#include <cctype>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte sets the piece size, the second the cap.
    const size_t piece = size_t(data[0] % 64) + 1;
    const size_t cap = size_t(data[1]) * 8;
    const char* reply = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;

    net::CappedReply kept(cap);
    bool whole = true;
    for (size_t at = 0; at < length; at += piece)
        whole = kept.append(reply + at, std::min(piece, length - at)) && whole;
    const std::string expected(reply, std::min(length, cap));
    if (kept.text() != expected || kept.truncated() != (length > cap) || whole != (length <= cap))
        __builtin_trap();
    const bool found = expected.find(updatecheck::kMarker) != std::string::npos;
    if (updatecheck::replyHasMarker(kept.text()) != found)
        __builtin_trap();

    const std::string address = brastel::fuzz::inputText(data, size);
    const bool allowed = net::isAllowedServiceUrl(address.c_str());
    // Only an address that names https or http may pass, whatever else the text holds.
    std::string scheme = address.substr(0, 6);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (allowed && scheme.rfind("http:", 0) != 0 && scheme.rfind("https:", 0) != 0)
        __builtin_trap();
    net::isLoopbackHost(address.c_str());

    // The text as a redirect's address from a loopback service and from one out
    // there: followed only to https, or to plain http between loopback hosts.
    for (const char* from : {"http://127.0.0.1:8/x/", "https://updates.example.org/x/"}) {
        if (!net::isAllowedRedirect(from, address.c_str()))
            continue;
        if (!allowed)
            __builtin_trap();
        if (scheme.rfind("https:", 0) != 0 && from[4] == 's')
            __builtin_trap();
    }
    return 0;
}
