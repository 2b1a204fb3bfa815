/*
 * Gives VexoProduct a factory function that allocates a new RemoteControlSession for the master
 * passed to it.
 */
#include "RemoteControlInstall.h"

#include "RemoteControlSession.h"
#include "VexoProduct.h"

namespace {

ParameterListener* makeRemoteControlSession(DadudOzuduv* master) { return new RemoteControlSession(master); }

} // namespace

void installRemoteControlSessions() { VexoProduct::setRemoteControlFactory(makeRemoteControlSession); }
