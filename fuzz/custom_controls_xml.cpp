// Custom controls read from outside documents: the "CustomData"/"CustomData2"
// element of a patch and the routing attributes of its modules under each
// choice of load-flag bits 28 and 29, and the same text as a control-set file
// merged into or replacing a part's controls. After every read the controls
// must be well-formed, and what is written back must parse and read back.
#include "../tests/engine/ControlSetEngine.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Observer : SerializationObserver {
    void attributeWritten(XmlElement&, const char*, int) override {}
    void attributeRead(XmlElement&, const char*, int) override {}
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Engines are built once (a build costs far more than a read) and brought
// back to a known state for every use.
ControlSetEngine& engine(int which)
{
    static ControlSetEngine engines[2];
    ControlSetEngine& e = engines[which];
    e.resetCustomControls(2);
    for (int s = 0; s < CustomControlsEngine::kSceneCount; ++s)
        e.clearScene(s);
    e.clearImportMap();
    e.setReplaceMode(1);
    return e;
}

// A part with controls of its own on pages 0 and 8.
ControlSetEngine& preparedPart()
{
    ControlSetEngine& e = engine(0);
    for (int i : {0, 2, 5}) {
        CustomControl& c = *e.control(i);
        c.kind = i == 2 ? 13 : 7;
        c.page = i == 5 ? 8 : 1;
        c.layer = i;
        c.label.assign("own");
        c.addRoutingTo(100 + i, 1);
    }
    e.setPageTitle(1, "own");
    return e;
}

void checkWellFormed(ControlSetEngine& e)
{
    check(e.importPairCount() >= 0 && e.importPairCount() <= CustomControlsEngine::kControlCount);
    for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
        const CustomControl& c = *e.control(i);
        check(c.labelSize >= 0 && c.labelSize <= 5);
        for (int j = 0; j < c.getRoutingCount(); ++j) {
            const CustomControlRouting* r = c.routingAt(j);
            check(r->pointCount() >= 2);
            for (int p = 0; p < r->pointCount(); ++p)
                check(std::isfinite(r->pointAt(p)->x) && std::isfinite(r->pointAt(p)->y));
            for (float v : r->stepValues)
                check(std::isfinite(v));
        }
        for (int s = 0; s < CustomControlsEngine::kSceneCount; ++s)
            check(std::isfinite(e.getSceneValue(s, i)));
    }
}

// Written in full and read back index for index, every control keeps its
// kind and page (free places are stored only beside a control in use).
void checkRoundTrip(ControlSetEngine& e)
{
    Observer observer;
    e.setSerializationObserver(&observer);
    const std::string written = e.writePatch();
    e.setSerializationObserver(nullptr);
    ControlSetEngine& back = engine(1);
    check(back.readPatch(written, kLoadCustomControls | kLoadMidiLearns));
    for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
        check(back.control(i)->kind == e.control(i)->kind);
        check(!e.hasCustomControls() || back.control(i)->page == e.control(i)->page);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);

    const uint32_t flagSets[] = {kLoadCustomControls | kLoadMidiLearns | kLoadValues, kLoadCustomControls,
                                 kLoadMidiLearns};
    for (uint32_t flags : flagSets) {
        ControlSetEngine& part = preparedPart();
        part.setReplaceMode(flags == kLoadMidiLearns ? 0 : 1);
        if (!part.readPatch(text, flags))
            break;
        part.setReplaceMode(1);
        checkWellFormed(part);
        // As the patch reader does once the moves are reported.
        part.clearImportMap();
        checkRoundTrip(part);
    }

    // The same bytes as a control-set file: one that is refused changes nothing.
    const char* path = brastel::fuzz::inputFile(data, size, ".ccs");
    ControlSetEngine& part = preparedPart();
    const int replace = size & 1 ? 1 : 0;
    const int page = size & 2 ? 8 : 0;
    if (part.loadCustomControlsFile(path, replace, page) == 0) {
        for (int i : {0, 2, 5}) {
            check(std::strcmp(part.control(i)->label.text(), "own") == 0);
            check(part.control(i)->getRoutingCount() == 1);
        }
    }
    check(part.importPairCount() == 0 && part.replaceMode() == 1);
    checkWellFormed(part);
    checkRoundTrip(part);
    return 0;
}
