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
