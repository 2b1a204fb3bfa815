#pragma once
// Diagnostics lines from the audio thread. The audio thread never formats,
// writes files or takes the log's lock: it posts a pointer to a constant text
// into a fixed ring (a full ring drops the line and counts it), and a thread
// that may block later writes the posted lines to the diagnostics log.

#include <cstdint>

namespace audiolog {

constexpr int kCapacity = 256;

// Audio thread: queues a text that lives for the whole process (a literal).
// Never waits, never allocates. False when the ring was full.
bool post(const char* constantText);

// Off the audio thread: hands every queued line, oldest first, to the writer
// (null: logMessage) and answers how many there were.
int drain(void (*writer)(const char* text) = nullptr);

// Lines dropped because the ring was full, since the process began.
int64_t droppedCount();

} // namespace audiolog
