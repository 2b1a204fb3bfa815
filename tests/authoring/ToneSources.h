// What the authoring tests share: sample folders made by sox and python3's
// wave module (and the phase-one routine of ToneInstrument.h over them).
#pragma once

#include "TestSupport.h"
#include "ToneInstrument.h"

#include <cstdio>
#include <string>

namespace tone_sources {

// A mono 16-bit sine of hz written by sox (format "wav" or "aiff").
inline bool soxTone(const std::string& path, double hz, double seconds, const char* format = "wav")
{
    std::string said;
    const int status = brastel::test::runCommand("sox -D -n -r 44100 -c 1 -b 16 -t " + std::string(format) + " '" +
                                                     path + "' synth " + std::to_string(seconds) + " sine " +
                                                     std::to_string(hz) + " gain -6 2>&1",
                                                 &said);
    return status == 0;
}

// A mono 16-bit sine written by python3's wave module.
inline bool pythonTone(const std::string& path, double hz, double seconds)
{
    const std::string script =
        "import math, struct, sys, wave\n"
        "w = wave.open(sys.argv[1], 'wb')\n"
        "w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)\n"
        "n = int(44100 * float(sys.argv[3]))\n"
        "w.writeframes(b''.join(struct.pack('<h', int(16000 * math.sin(2 * math.pi * float(sys.argv[2]) * i / "
        "44100))) for i in range(n)))\n"
        "w.close()\n";
    const std::string scriptPath = path + ".py";
    brastel::test::writeFileBytes(scriptPath, script);
    const int status = brastel::test::runCommand(brastel::test::systemPython() + " '" + scriptPath + "' '" + path +
                                                 "' " + std::to_string(hz) + " " + std::to_string(seconds));
    std::remove(scriptPath.c_str());
    return status == 0;
}

} // namespace tone_sources
