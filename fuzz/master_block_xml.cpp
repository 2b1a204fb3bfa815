// The master block's element of a multi (scale, hardware profile, mixing
// parameters, the master and aux racks with their slots) read with every
// load flag and read again without a full load, the names of every block
// place, then a write of what was read.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "FuzzSupport.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "XmlDocument.h"

namespace {

// A unit with data of its own: one child element read back into parameter 1.
class FuzzUnit : public EffectUnit {
public:
    FuzzUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock&) override {}
    int transferExtraState(XmlElement& element, int, bool writing) override
    {
        if (writing) {
            element.openTag("MEM");
            element.writeFloatAttribute("V", getParameter(1));
            element.endAttributes();
            element.closeTag("MEM");
            return 1;
        }
        XmlElement child;
        float value = 0.0f;
        while (element.nextChild(child))
            if (child.name.compare("MEM") == 0 && child.getFloatAttribute("V", value)) {
                setParameter(1, value);
                return 1;
            }
        return 0;
    }
};

EffectUnit* makeFuzzUnit() { return new FuzzUnit; }

class FuzzMaster : public MasterEngineBase {
public:
    FuzzMaster() : MasterEngineBase(8, kLastParameter), block(this) { attachMasterBlock(&block); }
    RhEngine* getPartEngine(int) override { return nullptr; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    MasterEngineBaseParamBlock block;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        EffectsRack::registerUnit(26, makeFuzzUnit);
        return true;
    }();
    (void)registered;
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    FuzzMaster master;
    // Once with every load flag, once more without a full load.
    for (uint32_t flags : {uint32_t(kLoadEverything), uint32_t(0)}) {
        XmlDocument document(&text);
        XmlElement root, element;
        if (!document.load(root) || !root.nextChild(element))
            return 0;
        master.setLoadFlags(flags);
        master.block.serializeElement(element, 0, nullptr);
    }
    SimpleString name;
    for (int i = 0; i < MasterEngineBaseParamBlock::kParameterCount; ++i)
        master.block.getParameterName(i, name, false, nullptr);

    XmlDocument out;
    out.path.assign("/dev/null");
    XmlElement writer;
    if (out.beginWriting(writer)) {
        master.block.serializeElement(writer, 1, nullptr);
        out.close();
    }
    return 0;
}
