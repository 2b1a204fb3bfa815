// Parameters and texts an engine reads from a patch element: floats, choices
// and texts under plain and alternate keys, with the observer attached.
#include "FuzzSupport.h"
#include "RhEngine.h"
#include "XmlDocument.h"

#include <cmath>
#include <cstdlib>

namespace {

class FuzzEngine : public RhEngine {
public:
    FuzzEngine() : RhEngine(1, 8) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

// A module block reading two parameters from a preset's root element.
struct Block : XmlSerializable {
    int serializeXml(XmlElement& element, int first, int writing, RhEngine* engine) override
    {
        engine->serializeFloatParameter(element, "depth", first, writing, nullptr, 1, 0.5f);
        return engine->serializeIntParameter(element, "steps", first + 1, 2, writing, nullptr);
    }
};

struct Observer : SerializationObserver {
    int calls = 0;
    void attributeWritten(XmlElement&, const char*, int) override { ++calls; }
    void attributeRead(XmlElement&, const char*, int) override { ++calls; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    FuzzEngine engine;
    Observer observer;
    engine.setSerializationObserver(&observer);
    engine.setLoadMode(0);
    for (int alternate = 0; alternate < 2; ++alternate) {
        engine.setUseAlternateKeys(alternate);
        engine.serializeFloatParameter(element, "vol", 0, 0, "volume", 1, 0.5f);
        engine.serializeFloatParameter(element, "pan", 1, 0, nullptr, 1, 0.5f);
        engine.serializeIntParameter(element, "mode", 2, 3, 0, "md");
        engine.serializeIntParameter(element, "kind", 3, 0, 0, nullptr);
        engine.serializeTextParameter(element, "curve", 4, 0, "crv");
        SimpleString name("x");
        engine.serializeTextAttribute(element, "name", &name, 0, "none", 2);
    }
    // The same text as a module preset whose root must be "P".
    Block block;
    engine.loadXmlPresetText(&block, 4, text, "P");
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(engine.getParameter(i)))
            std::abort();
    // Choices come back as valid steps.
    for (int i : {2, 3, 5})
        if (engine.getParameter(i) < 0.0f || engine.getParameter(i) > 1.0f)
            std::abort();
    return 0;
}
