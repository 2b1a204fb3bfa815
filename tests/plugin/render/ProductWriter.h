#pragma once
// The product's master in this process, started as the plug-in starts it, for
// tests that write patches and multis through the product before rendering.
#include "VexoDadudOzuduv.h"

namespace render_commands {

inline void startWriter(VexoDadudOzuduv& writer)
{
    writer.constructPartEngines(nullptr);
    writer.reset();
    writer.setNumOutputs(16);
    writer.setSampleRate(44100.0f);
    writer.resume();
}

} // namespace render_commands
