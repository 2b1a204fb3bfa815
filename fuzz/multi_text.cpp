// A multi text as a host hands it over: exactly the input's bytes (no
// terminator after them) in every load kind, read by a master of two parts
// that keep their whole parameter table in their elements. A text that was
// read is written again and must read back.
#include "DadudOzuduv.h"
#include "FuzzSupport.h"
#include "../tests/master/MultiTextParts.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class FuzzMulti : public DadudOzuduv {
public:
    FuzzMulti() : DadudOzuduv(2) {}
    ~FuzzMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new ElementPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getProductInfo(SimpleString*, SimpleString* version, SimpleString* shortForm, SimpleString*,
                        SimpleString*) override
    {
        if (version)
            version->assign("1.5.0e");
        if (shortForm)
            shortForm->assign("brs");
    }
};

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
