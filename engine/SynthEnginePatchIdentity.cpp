// Which patch a part plays: the name and folder of its patch reference, and
// the attributes the browser shows for it, with "Osc Type" taken from the
// layers that play.
#include "SynthEngine.h"

#include "AttributeList.h"
#include "PartParameterLayout.h"
#include "ValueConversions.h"

#include <mutex>

namespace {

// The parameter set to 1 after a change of the patch reference, so that its hooks hear of it.
constexpr int kPatchChanged = 5;
constexpr int kSampledStep = 10000;
constexpr float kSwitchOn = 0.01f;

enum LayerKind { kOff, kSynth, kSampled };

} // namespace

int SynthEngine::getPatchNameAndPath(SimpleString& name, SimpleString* path)
{
    LibraryItemRef& patch = currentPatch();
    std::lock_guard<std::mutex> guard(patch.mutex);
    // Name and path are copied under one lock, so a caller never gets the name of one patch with
    // the folder of another that is being set under the same lock.
    name.assign(&patch.name);
    if (path != nullptr)
        path->assign(&patch.path);
    return 1;
}

int SynthEngine::setPatchNameAndPath(const char* name, const char* path)
{
    LibraryItemRef& patch = currentPatch();
    patch.setName(name);
    // A null path leaves the folder as it was. The lock ends with this block, before the hooks are
    // called, so a hook can read the name and path without waiting on itself.
    if (path != nullptr) {
        std::lock_guard<std::mutex> guard(patch.mutex);
        patch.path.assign(path);
    }
    setParameterAndNotifyHooks(kPatchChanged, 0, 0, 1.0f);
    return 1;
}

int SynthEngine::setPatchFromPath(const char* filePath)
{
    currentPatch().setFromPath(SimpleString(filePath != nullptr ? filePath : ""));
    setParameterAndNotifyHooks(kPatchChanged, 0, 0, 1.0f);
    return 1;
}

const char* SynthEngine::liveOscType()
{
    LayerKind kinds[kLayerCount];
    for (int l = 0; l < kLayerCount; ++l) {
        const int first = PartLayout::layerFirstIndex(l);
        if (!(getParameterValue(first + PartLayout::kLayerSwitchOffset) > kSwitchOn))
            kinds[l] = kOff;
        else
            kinds[l] = parameterValueToIndex(getParameterValue(first + PartLayout::kOscOffset)) == kSampledStep
                           ? kSampled
                           : kSynth;
    }
    // The first layer that plays decides, unless the other plays the other kind.
    if ((kinds[0] == kSynth && kinds[1] == kSampled) || (kinds[0] == kSampled && kinds[1] == kSynth))
        return "Synth+Sample";
    // With the first layer off the second decides, so off and synth give "Synth Only".
    const LayerKind decides = kinds[0] != kOff ? kinds[0] : kinds[1];
    return decides == kSynth ? "Synth Only" : "Sample Only";
}

int SynthEngine::writeBrowserAttributes(AttributeList& out)
{
    SimpleString text;
    {
        LibraryItemRef& patch = currentPatch();
        std::lock_guard<std::mutex> guard(patch.mutex);
        // The attributes go through text, so the lock is held only while they are written out, not
        // while out is filled. "Osc Type" is set last, over the stored one.
        patch.attributes.toString(text, true);
    }
    out.fromString(text, true);
    out.setAttribute("Osc Type", liveOscType(), false);
    return 1;
}
