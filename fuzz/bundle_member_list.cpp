// A waveform bundle's member list ("archiveMetadata.wfbarmd") imported into a
// part engine's layer: the list is the input; the members it names are looked
// up below the bundle folder and loaded into the slot kind the input's length
// picks (none of them reads as a waveform: reading the files is the waveform
// file target's), and the names are cleared again after.
#include "FuzzSupport.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"

#include <string>
#include <sys/stat.h>

namespace {

class FuzzEngine : public SynthEngine {
public:
    FuzzEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
};

struct Setup {
    FuzzEngine engine;
    std::string bundle;
    Setup()
    {
        SimpleString folder;
        engine.getBundleArchiveFolder(folder);
        const std::string archives = folder.text();
        ::mkdir(std::string(folder.text()).substr(0, archives.rfind('/')).c_str(), 0755);
        ::mkdir(archives.c_str(), 0755);
        bundle = archives + "/Fuzz";
        ::mkdir(bundle.c_str(), 0755);
        const uint8_t few[16] = {};
        brastel::fuzz::writeInputTo(bundle + "/a.mrvwf", few, sizeof few);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const int slotKinds[] = {-1, -2, -3, 0, 3, 7};
    const int slotKind = slotKinds[size % 6];
    if (!brastel::fuzz::writeInputTo(setup.bundle + "/archiveMetadata.wfbarmd", data, size))
        return 0;
    setup.engine.importBundle(setup.bundle.c_str(), size % 7 == 6 ? 1 : 0, slotKind);
    setup.engine.needsBundleImport(0, slotKind, nullptr);
    setup.engine.needsBundleImport(1, slotKind, nullptr);
    return 0;
}
