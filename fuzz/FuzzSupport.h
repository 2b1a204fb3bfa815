#pragma once
// Shared by every libFuzzer target of this folder.
//
// The support object defines LLVMFuzzerInitialize: before the first input it
// points the home, data, cache and temporary folders at a fresh sandbox (gone
// again at exit), so that nothing a parser writes touches the real home
// folder. Targets define only LLVMFuzzerTestOneInput.
#include <cstddef>
#include <cstdint>
#include <string>

namespace brastel::fuzz {

// The sandbox folder (no trailing separator).
const std::string& sandbox();

// Writes the input to a file of the sandbox whose name ends in `extension`
// (".wav", ".xml"...; the same file for every input of the process) and
// returns its path.
const char* inputFile(const uint8_t* data, size_t size, const char* extension = "");

// A folder right below /tmp (made at the first call and removed at exit like
// the sandbox; the sandbox's temporary folder when none can be made), for
// targets whose every input walks the folders above its files: the sample
// file readers look for a packed archive beside each of them, several times
// per open, and below a deep build folder those looks cost more than reading
// a small input.
const std::string& shallowSandbox();
// inputFile beside the shallow sandbox: a file right below /tmp whose name
// begins with the folder's (removed with it at exit).
const char* shallowInputFile(const uint8_t* data, size_t size, const char* extension = "");

// Writes the input to a file at path (its folder must exist); false when it cannot.
bool writeInputTo(const std::string& path, const uint8_t* data, size_t size);

// The input as a text: cut at its first NUL, as a C reader sees it.
std::string inputText(const uint8_t* data, size_t size);

} // namespace brastel::fuzz
