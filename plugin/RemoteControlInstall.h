#pragma once
// The product's master makes its remote-control session through a maker the
// plug-in layer installs, since the session lives above the master. The
// plug-in calls this once before it makes its master.
void installRemoteControlSessions();
