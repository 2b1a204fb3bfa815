// The initial multi as the template commands read it from disk: the input
// (after its first byte) is the file; the first byte picks the command. The
// layer commands read the found layer element into a product part; the
// part commands read the found part element as the whole part.
#include "DadudOzuduv.h"
#include "FuzzSupport.h"
#include "VexoEngine.h"
#include "../tests/master/MultiTextParts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The stand-in multi's folder and identity, with product parts.
class FuzzTemplateMulti : public MultiOfElementParts {
public:
    using MultiOfElementParts::MultiOfElementParts;
    MasterPart* createPartEngine(int i, void*) override
    {
        return new VexoEngine(nullptr, i, partParameterBase(i), nullptr, nullptr, nullptr, 0, nullptr);
    }
};

FuzzTemplateMulti& multi()
{
    static FuzzTemplateMulti* m = [] {
        char folder[] = "/tmp/fuzztemplateXXXXXX";
        const std::string root = mkdtemp(folder) ? folder : "/tmp";
        std::system(("mkdir -p '" + root + "/Defaults'").c_str());
        auto* made = new FuzzTemplateMulti(root);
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
        if (m.setLayerToTemplate(part, 2) || m.setPartToEmpty(8 + part, 0))
            std::abort();
        break;
    }
    m.clearNotices();
    m.notices.clear();
    return 0;
}
