/*
 * Keeps the list of attached clients; detaching a pointer not in it changes nothing.
 */
#include "ParameterHost.h"

void ParameterHost::attachClient(void* client)
{
    clients.addPointer(client);
}

void ParameterHost::detachClient(void* client)
{
    const int index = clients.indexOfPointer(client);
    if (index >= 0)
        clients.removeAt(index);
}
