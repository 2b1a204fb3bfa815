// A multi text as a host hands it over: exactly the input's bytes (no
// terminator after them) in every load kind, read by a master of two parts
// that keep their whole parameter table in their elements. A text that was
// read is written again and must read back.
#include "DadudOzuduv.h"
#include "ElementMultiMaster.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using FuzzMulti = ElementMultiMaster;

FuzzMulti& multi()
{
    static FuzzMulti* m = [] {
        auto* made = new FuzzMulti;
        made->constructPartEngines(nullptr);
        made->setLoadMidiLearnEnabled(1);
        return made;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzMulti& m = multi();
    const int kind = data[0] % 8;
    const int readDescription = (data[0] >> 3) & 1;
    const bool roundTrip = (data[0] & 0x30) == 0x30;
    // The text's own bytes on the heap, so that a read past them is caught.
    const size_t length = size - 1;
    std::unique_ptr<char[]> text(new char[length ? length : 1]);
    std::memcpy(text.get(), data + 1, length);
    const bool read = m.loadMultiData(text.get(), int(length), kind, 0, readDescription);
    m.clearNotices();
    if (read && roundTrip) {
        void* chunk = nullptr;
        const int chunkLength = m.getChunk(&chunk, 0);
        std::unique_ptr<char[]> copy(new char[size_t(chunkLength)]);
        std::memcpy(copy.get(), chunk, size_t(chunkLength));
        if (!m.setChunk(copy.get(), chunkLength, 0))
            std::abort();  // every text the master writes reads back
    }
    return 0;
}
