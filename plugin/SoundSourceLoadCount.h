#pragma once
// How many sound-source loads the parts of a master still have queued or
// running, organ stream sets still to be built from a placed source among
// them, for a host that waits for them before it plays; a part or the master
// with main-thread work still waiting (what a load or a restore left for the
// idle call) counts as one more, and so does each effect unit's impulse
// still being read (in the whole process: the readers are not the master's).
class DadudOzuduv;

int outstandingSoundSourceLoads(DadudOzuduv& master);
