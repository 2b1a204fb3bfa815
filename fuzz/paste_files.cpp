// The window's copy files as anything could leave them: the bytes become the part
// copy file or the layer copy file of the user's own temporary folder, are read back
// as the paste commands read them and go to a part with the paste's load flags. The
// first byte picks the file (bit 0) and the layer (bit 1).
#include "FuzzSupport.h"
#include "PrivateTempFiles.h"
#include "SimpleString.h"
#include "VexoEngine.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The run's sandbox is the temporary folder, never the machine's /tmp.
    static VexoEngine* part = [] {
        auto* engine = new VexoEngine(nullptr, 0, 756, nullptr, nullptr, nullptr, 0, nullptr);
        engine->setSampleRate(44100.0f);
        return engine;
    }();
    if (size < 1)
        return 0;
    const bool layerFile = (data[0] & 1) != 0;
    const int layer = (data[0] >> 1) & 1;
    const char* name = layerFile ? "VoiceCopyPaste.dat" : "PartCopyPaste.dat";
    SimpleString path;
    if (!privatetemp::write(name, reinterpret_cast<const char*>(data + 1), size - 1, path))
        __builtin_trap();
    std::string bytes;
    if (!privatetemp::read(name, bytes, size_t(64) << 20) || bytes.size() != size - 1
        || std::memcmp(bytes.data(), data + 1, size - 1) != 0)
        __builtin_trap();
    SimpleString text;
    text.assign("");
    text.appendN(bytes.data(), int(bytes.size()));
    if (layerFile)
        part->voiceModuleFromText(layer, text);
    else
        part->loadStateText(text, 0xDFFFFFFFu);
    return 0;
}
