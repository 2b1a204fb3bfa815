// A part's group elements as patches and presets store them: the input is
// read as a filter-module preset file into an engine, and its first element
// as the harmonics and filter groups' attributes, under a full load and
// under the flags the engine had; then the groups are written back.
#include "FilterParamBlock.h"
#include "FuzzSupport.h"
#include "HarmonicsParamBlock.h"
#include "RhEngine.h"
#include "XmlDocument.h"

namespace {

class PartEngine : public RhEngine {
public:
    PartEngine() : RhEngine(1, 2974) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

constexpr int kLayer = 429;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PartEngine* engine = new PartEngine;
    engine->setLoadFlags(size % 2 ? kLoadValues : 0x400);
    const char* path = brastel::fuzz::inputFile(data, size, ".xml");
    loadFilterModulePreset(kLayer + 300, path, *engine, int(size % 3 == 0));

    SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    XmlDocument document(&text);
    XmlElement top, element;
    if (document.load(top) && top.nextChild(element)) {
        engine->setLoadFlags(kLoadValues);
        HarmonicsParamBlock::exchangeXml(element, kLayer + 102, 0, engine);
        FilterParamBlock::exchangeXml(element, kLayer + 300, 0, engine);
    }

    SimpleString out;
    XmlDocument writer(&out);
    XmlElement target;
    if (writer.beginWriting(target)) {
        target.openTag("OSC");
        HarmonicsParamBlock::exchangeXml(target, kLayer + 102, 1, engine);
        target.closeTag("OSC");
        target.openTag("FILTER");
        FilterParamBlock::exchangeXml(target, kLayer + 300, 1, engine);
        target.closeTag("FILTER");
        writer.close();
    }
    return 0;
}
