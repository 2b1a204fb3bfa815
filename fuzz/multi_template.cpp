// The initial multi as the template commands read it from disk: the input
// (after its first byte) is the file; the first byte picks the command. The
// layer commands read the found layer element into a product part; the
// part commands read the found part element as the whole part.
#include "DadudOzuduv.h"
#include "FuzzSupport.h"
#include "VexoEngine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Two product parts (building them is what the first input pays for), with
// the data folder in the sandbox.
class FuzzTemplateMulti : public DadudOzuduv {
public:
    FuzzTemplateMulti() : DadudOzuduv(2) {}
    ~FuzzTemplateMulti() override { cleanup(); }
    MasterPart* createPartEngine(int i, void*) override
    {
        return new VexoEngine(nullptr, i, partParameterBase(i), nullptr, nullptr, nullptr, 0, nullptr);
    }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getDataFolder(SimpleString& path) override { path.assign(brastel::fuzz::sandbox().c_str()); }
};

FuzzTemplateMulti& multi()
{
    static FuzzTemplateMulti* m = [] {
        std::system(("mkdir -p '" + brastel::fuzz::sandbox() + "/Defaults'").c_str());
        auto* made = new FuzzTemplateMulti;
        made->constructPartEngines(nullptr);
        return made;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzTemplateMulti& m = multi();
    SimpleString path;
    m.getInitialMultiPath(path);
    std::FILE* file = std::fopen(path.text(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    const int part = (data[0] >> 3) & 1;
    switch (data[0] & 7) {
    case 0:
    case 1:
        m.setLayerToTemplate(part, data[0] & 1);
        break;
    case 2:
    case 3:
        m.setLayerToEmpty(part, data[0] & 1);
        break;
    case 4:
        m.setPartToEmpty(part, 1);
        break;
    case 5:
        m.setPartToDefault(part);
        break;
    default:
        // A layer or part outside the multi reads nothing.
        if (m.setLayerToTemplate(part, 2) || m.setPartToEmpty(2 + part, 0))
            std::abort();
        break;
    }
    m.clearNotices();
    return 0;
}
