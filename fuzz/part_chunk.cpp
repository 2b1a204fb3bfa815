// The product part's text as a host hands it back: the bytes given to
// setChunk (no closing zero promised), read with every load flag into one
// part, then the part's own text written and read again.
#include "FuzzSupport.h"
#include "VexoEngine.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One part for the whole run: building a part engine costs far more than
    // reading a text into it.
    static VexoEngine* part = [] {
        auto* engine = new VexoEngine(nullptr, 0, 756, nullptr, nullptr, nullptr, 0, nullptr);
        engine->setSampleRate(44100.0f);
        return engine;
    }();
    // An exact copy, so that a read past the given size is caught.
    std::vector<char> bytes(data, data + size);
    part->setLoadFlags(kLoadEverything);
    part->setChunk(bytes.data(), int(bytes.size()), 0);
    void* text = nullptr;
    const int length = part->getChunk(&text, 0);
    if (text != nullptr && length > 0) {
        std::vector<char> again(static_cast<const char*>(text), static_cast<const char*>(text) + length);
        part->setChunk(again.data(), length, 0);
    }
    return 0;
}
