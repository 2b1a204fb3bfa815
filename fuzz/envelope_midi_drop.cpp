// A Standard MIDI File dropped on the envelope curve view: any bytes, read and turned
// into an envelope of spikes as the view does, which must come out whole (a count of
// at least 3, times in order within 0..1, levels within 0..1).
#include "EnvelopeCurveView.h"
#include "FuzzSupport.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"

#include <string>

namespace {

// The part engine the view edits; the operations of a product engine answer nothing.
class DropEngine : public SynthEngine {
public:
    DropEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr,
                      0)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DropEngine* engine = new DropEngine;
    static const int id = engine->firstEnvelopeOfLayer(0);
    static EnvelopeCurveView* view = [] {
        auto* v = new EnvelopeCurveView(0, 0, nullptr, 0, engine, nullptr, 676, 176);
        v->setEnvelopeId(id);
        return v;
    }();
    {
        StoredEnvelope fresh(8);
        engine->setEnvelope(id, fresh);
    }
    const std::string path = brastel::fuzz::inputFile(data, size, ".mid");
    view->onDrop({kit::DragItem{kit::DragItem::File, path}}, kit::Point(10, 10));
    StoredEnvelope env;
    engine->getEnvelope(id, env);
    if (env.count() < 3)
        __builtin_trap();
    for (int i = 0; i <= env.count(); ++i) {
        const float t = env.getTime(i), v = env.getLevel(i);
        if (!(t >= 0.0f && t <= 1.0f) || !(v >= 0.0f && v <= 1.0f))
            __builtin_trap();
        if (i > 0 && t < env.getTime(i - 1))
            __builtin_trap();
    }
    return 0;
}
