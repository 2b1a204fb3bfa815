#pragma once
// The host's question how many sound-source loads a plug-in still has queued
// or running: a vendor-specific request of this project's own. A plug-in that
// knows it writes the count to the 32-bit integer the pointer names and
// answers kLoadCountAnswer; any other answer means it does not know the
// request (plug-ins answer unknown vendor requests with 1 or 0).
#include "VstAbi.h"

constexpr std::int32_t kLoadCountIndex = vstFourCharacters('B', 'r', 's', 't');
constexpr VstIntPtr kLoadCountValue = vstFourCharacters('L', 'd', 'C', 't');
constexpr VstIntPtr kLoadCountAnswer = vstFourCharacters('L', 'o', 'a', 'd');

// The host's question how many frames from the end of its last block the
// plug-in's next hand-over frame lies: the frame from which work its audio
// thread left for the main thread may run. A host that renders offline ends
// a block there and idles until the load count is 0 before the next block,
// so that the work's result is heard from that frame at every block size.
// The plug-in writes the frames (0: now; -1: no work waits) to the 32-bit
// integer the pointer names and answers kLoadCountAnswer.
constexpr VstIntPtr kHandOverValue = vstFourCharacters('H', 'd', 'O', 'v');
