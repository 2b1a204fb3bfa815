/*
 * Gives a live-link protocol its socket and neutral defaults, which a derived protocol overrides.
 */
#include "LiveLinkServer.h"

#include "LiveLinkSocket.h"
#include "PreferenceStore.h"
#include "SimpleString.h"

#include <strings.h>

// The socket has no listener yet, so connections accepted before setListener is called stay
// unread.
LiveLinkServer::LiveLinkServer(DadudOzuduv* master)
    : master_(master), socket_(new LiveLinkSocket(kServiceName, networkAccessAllowed()))
{
}

// Defined here because unique_ptr needs the complete LiveLinkSocket to delete it.
LiveLinkServer::~LiveLinkServer() = default;

bool LiveLinkServer::networkAccessAllowed()
{
    SimpleString text;
    readPreferenceString("General", "RemoteControlNetworkAccess", text, "no");
    return strcasecmp(text.text(), "yes") == 0;
}

// Reports everything as used, so the socket's buffer never fills up.
int LiveLinkServer::parse(int, const std::uint8_t*, int count)
{
    return count;
}

void LiveLinkServer::connectionOpened(int client)
{
    lastClientOpened_ = client;
    connected(client);
}

float LiveLinkServer::parameterChanged(int, intptr_t, float value)
{
    return value;
}
