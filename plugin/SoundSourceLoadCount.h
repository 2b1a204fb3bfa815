#pragma once
// How many sound-source loads the parts of a master still have queued or
// running, organ stream sets still to be built from a placed source among
// them, for a host that waits for them before it plays.
class DadudOzuduv;

int outstandingSoundSourceLoads(DadudOzuduv& master);
