// A hardware profile's "attrib.txt": read from a profile folder into all
// eight texts, then applied to the learn table and the synthesizer port
// (which has no sources here, so a "sysex" of yes fails to open it).
#include "FuzzSupport.h"
#include "MasterEngineBase.h"
#include "MidiLearnManager.h"

#include <string>
#include <sys/stat.h>

namespace {

class FuzzMaster : public MasterEngineBase {
public:
    FuzzMaster() : MasterEngineBase(8, kLastParameter), learns(nullptr) {}
    RhEngine* getPartEngine(int) override { return nullptr; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    MidiLearnManager* getMidiLearnManager() override { return &learns; }
    MidiLearnManager learns;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMaster* master = new FuzzMaster;
    static const std::string folder = [] {
        std::string path = brastel::fuzz::sandbox() + "/Profile";
        ::mkdir(path.c_str(), 0755);
        return path;
    }();
    if (!brastel::fuzz::writeInputTo(folder + "/attrib.txt", data, size))
        return 0;
    SimpleString texts[8];
    master->readHardwareProfileAttributes(folder.c_str(), &texts[0], &texts[1], &texts[2], &texts[3], &texts[4],
                                          &texts[5], &texts[6], &texts[7]);
    master->applyHardwareProfileAttributes(texts[2].text(), texts[3].text(), texts[4].text(), texts[5].text(),
                                           texts[6].text(), texts[7].text());
    MasterEngineBase::hiResCoarseMinimum(brastel::fuzz::inputText(data, size).c_str());
    SimpleString notice;
    master->takeNotice(1, notice);
    return 0;
}
