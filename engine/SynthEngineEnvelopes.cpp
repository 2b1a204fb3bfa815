// The part engine's envelopes as the editor, the envelope presets and copy
// and paste see them: selection by id, copies, the five-control form, the
// whole-envelope edits and the modulation-envelope queries; and the named
// groove envelopes.
#include "SynthEngine.h"

#include "DepthEnvelope.h"
#include "GrooveLibrary.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"

#include <cmath>

namespace {

// The engine reports its second and third layer envelopes under this bit.
constexpr int kLayerEnvelopesFeature = SynthLayer::kFilterModuleFeature;
// "lMEnvP": the last modulation envelope plays per voice.
constexpr int kPolyLastModEnvelopeParameter = 2504;
const char kGrooveEnvelopeLibrary[] = "Groove Envelopes";

// Points and settings; the changed mark is copied or set.
void copyEnvelope(StoredEnvelope& to, const StoredEnvelope& from, bool markChanged)
{
    to.copyFrom(from);
    to.loop = from.loop;
    to.enabled = from.enabled;
    to.secondFlag = from.secondFlag;
    to.loopOption = from.loopOption;
    to.followerSensitivity = from.followerSensitivity;
    to.loaded = markChanged ? 1 : from.loaded;
    to.sourceKind = from.sourceKind;
    to.externalSource = from.externalSource;
}

// A control 0..1 as a stage time, and back.
float controlToTime(float s)
{
    const float c = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    return c * c / 5.0f;
}

float timeToControl(float t)
{
    return t > 0.0f ? std::sqrt(5.0f * t) : 0.0f;
}

// Attack, second, third, sustain and release controls of a shape.
void controlsOfShape(const StoredEnvelope& shape, float* controls)
{
    const int n = shape.count();
    controls[0] = timeToControl(shape.getTime(1));
    controls[1] = timeToControl(shape.getTime(2) - shape.getTime(1));
    controls[2] = timeToControl(shape.getTime(n - 1) - shape.getTime(n - 2));
    controls[3] = shape.getLevel(n - 1);
    controls[4] = timeToControl(shape.getTime(n) - shape.getTime(n - 1));
}

// Stage controls that differ by no more than the rounding of a round trip
// through the shape's times.
bool sameStageControl(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

// ---- selection

StoredEnvelope* SynthEngine::layerEnvelopeById(int id)
{
    for (int l = 0; l < kLayerCount; ++l) {
        SynthLayer* layer = layers_[l].get();
        if (!layer)
            continue;
        if (id == PartLayout::ampEnvelopeFirstIndex(l))
            return &layer->layerEnvelope;
        const bool filterEnvelope = id == PartLayout::filterEnvelopeFirstIndex(l);
        const bool pitchEnvelope = id == PartLayout::pitchEnvelopeFirstIndex(l);
        if ((filterEnvelope || pitchEnvelope) && hasFeature(kLayerEnvelopesFeature))
            return layer->filterEnvelopeShapes[filterEnvelope ? 0 : 1].get();
    }
    return nullptr;
}

int SynthEngine::modEnvelopeIndexById(int id)
{
    const int count = getModEnvelopeCount() < kModEnvelopeCount ? getModEnvelopeCount() : kModEnvelopeCount;
    for (int g = 0; g < count; ++g)
        if (modEnvelopeId(g) == id)
            return g;
    return -1;
}

void SynthEngine::getEnvelope(int id, StoredEnvelope& out)
{
    if (StoredEnvelope* layerEnvelope = layerEnvelopeById(id))
        copyEnvelope(out, *layerEnvelope, false);
    const int g = modEnvelopeIndexById(id);
    if (g >= 0)
        copyEnvelope(out, *modEnvelopeShapes_[g], false);
}

void SynthEngine::setEnvelope(int id, const StoredEnvelope& env)
{
    StoredEnvelope* layerEnvelope = layerEnvelopeById(id);
    if (layerEnvelope) {
        copyEnvelope(*layerEnvelope, env, false);
        layerEnvelopeLengthsFromTimes(*layerEnvelope);
    }
    const int g = modEnvelopeIndexById(id);
    if (g >= 0)
        copyEnvelope(*modEnvelopeShapes_[g], env, true);
    if (layerEnvelope || g >= 0)
        publishEnvelopeStages(id, env);
}

void SynthEngine::layerEnvelopeLengthsFromTimes(StoredEnvelope& shape)
{
    // A time step of 0.01 on the axis is one beat; layer envelopes keep
    // their lengths at 60 beats a minute (a synced one follows the tempo as
    // it plays), so 0.01 is one second.
    const double rate = getSampleRate() > 0.0f ? getSampleRate() : 44100.0f;
    for (int i = 0; i < shape.count(); ++i) {
        const double seconds = (static_cast<double>(shape.getTime(i + 1)) - shape.getTime(i)) * 100.0;
        const double samples = seconds * rate + 0.5;
        shape.setLength(i, samples <= 0.0 ? 0 : samples >= 2147483647.0 ? 2147483647 : static_cast<int>(samples));
    }
}

void SynthEngine::modEnvelopeLengthsFromTimes(StoredEnvelope& shape, float tempo)
{
    // 0.01 of the axis is one beat at the given tempo.
    const double rate = getSampleRate() > 0.0f ? getSampleRate() : 44100.0f;
    const double beatSeconds = 60.0 / (tempo > 0.0f ? tempo : 60.0f);
    for (int i = 0; i < shape.count(); ++i) {
        const double beats = (static_cast<double>(shape.getTime(i + 1)) - shape.getTime(i)) * 100.0;
        const double samples = beats * beatSeconds * rate + 0.5;
        shape.setLength(i, samples <= 0.0 ? 0 : samples >= 2147483647.0 ? 2147483647 : static_cast<int>(samples));
    }
}

// ---- the five controls

void SynthEngine::resetWorkEnvelope(StoredEnvelope& work)
{
    // What a new 8-point envelope holds, written over a reused one; the
    // arrays keep their room.
    work.resetToDefault(8);
    for (int i = 0; i < 8; ++i)
        work.setCurvature(i, 1.0f);
    work.loop = nullptr;
    work.enabled = 1;
    work.secondFlag = 0;
    work.loopOption = 0;
    work.followerSensitivity = 0.0f;
    work.loaded = 0;
    work.sourceKind = StoredEnvelope::OwnPoints;
    work.externalSource = nullptr;
}

void SynthEngine::setEnvelopeFromControls(int id, int kind, float attack, float second, float third, float sustain,
                                          float release)
{
    StoredEnvelope local(8);
    buildEnvelopeFromControls(local, id, kind, attack, second, third, sustain, release);
}

void SynthEngine::buildEnvelopeFromControls(StoredEnvelope& local, int id, int kind, float attack, float second,
                                            float third, float sustain, float release)
{
    resetWorkEnvelope(local);
    if (kind == 1)
        local.setPointCount(3);
    else if (kind == 2)
        local.setPointCount(4);
    else
        getEnvelope(id, local);
    local.setStageTimes(controlToTime(attack), controlToTime(second), controlToTime(third), controlToTime(release));
    const int n = local.count();
    local.setLevel(n - 1, sustain);
    if (kind == 1 || kind == 2) {
        // Rise to full level (kind 2 holds it for a stage), fall to the
        // sustain, release to 0: curved attack and release, linear between.
        const float levels[2][5] = {{0.0f, 1.0f, sustain, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f, sustain, 0.0f}};
        for (int i = 0; i <= n; ++i)
            local.setLevel(i, levels[kind - 1][i]);
        for (int i = 1; i < n - 1; ++i)
            local.setShape(i, 0);
        local.setShape(0, 18);
        local.setCurvature(0, 0.6f);
        local.setShape(n - 1, 18);
        local.setCurvature(n - 1, 0.3f);
    }
    local.updateLengthKnob();
    setEnvelope(id, local);
}

void SynthEngine::getEnvelopeControls(int id, float& attack, float& second, float& third, float& sustain,
                                      float& release)
{
    StoredEnvelope local(8);
    readEnvelopeControls(local, id, attack, second, third, sustain, release);
}

void SynthEngine::readEnvelopeControls(StoredEnvelope& local, int id, float& attack, float& second, float& third,
                                       float& sustain, float& release)
{
    resetWorkEnvelope(local);
    getEnvelope(id, local);
    float controls[5];
    controlsOfShape(local, controls);
    attack = controls[0];
    second = controls[1];
    third = controls[2];
    sustain = controls[3];
    release = controls[4];
}

int SynthEngine::stageEnvelopeId(int slot)
{
    return stageEnvelopeIdWith(slot, slot >= 2 && slot < 4 && hasFeature(kLayerEnvelopesFeature),
                               slot < 4 ? 0 : getModEnvelopeCount());
}

int SynthEngine::stageEnvelopeIdWith(int slot, bool layerEnvelopes, int modEnvelopes)
{
    if (slot < 2)
        return PartLayout::ampEnvelopeFirstIndex(slot);
    if (slot < 4)
        return layerEnvelopes ? PartLayout::filterEnvelopeFirstIndex(slot - 2) : -1;
    // modEnvelopeId's own arithmetic, without its call: this runs for every shown value.
    return slot - 4 < modEnvelopes ? PartLayout::modEnvelopeFirstIndex(slot - 4, modEnvelope2Base_) : -1;
}

void SynthEngine::publishEnvelopeStages(int id, const StoredEnvelope& shape, bool overridePending)
{
    constexpr int kFirstStage = 19;
    float controls[5];
    controlsOfShape(shape, controls);
    for (int slot = 0; slot < kStageEnvelopes; ++slot) {
        if (stageEnvelopeId(slot) != id)
            continue;
        for (int k = 0; k < 5; ++k) {
            publishedStages_[slot][k].store(controls[k], std::memory_order_relaxed);
            const int index = id + kFirstStage + k;
            if (!overridePending && isParameterPending(index))
                continue;
            // A value that names the control to rounding stays as it was set.
            if (!sameStageControl(RhEngine::getParameterValue(index), controls[k]))
                storeValueUnmarked(index, controls[k]);
        }
        stagesPublished_[slot].store(1, std::memory_order_release);
    }
}

void SynthEngine::publishAllEnvelopeStages(StoredEnvelope& work, bool overridePending)
{
    for (int slot = 0; slot < kStageEnvelopes; ++slot) {
        const int id = stageEnvelopeId(slot);
        if (id < 0)
            continue;
        resetWorkEnvelope(work);
        getEnvelope(id, work);
        publishEnvelopeStages(id, work, overridePending);
    }
}

int SynthEngine::stageSlotAt(int index) const
{
    using namespace PartLayout;
    constexpr int kFirstStage = 19;
    constexpr unsigned kStages = 5;
    // Every shown value of the editor asks here: arithmetic over the layout answers
    // without a walk over the slots, and a place of no stage leaves at once.
    const int inLayers = index - kLayerFirst;
    if (inLayers >= 0 && inLayers < kLayerCount * kLayerStride) {
        const int layer = inLayers / kLayerStride;
        const int offset = inLayers % kLayerStride;
        if (unsigned(offset - kAmpEnvOffset - kFirstStage) < kStages)
            return layer;
        if (unsigned(offset - kFilterEnvOffset - kFirstStage) < kStages)
            return 2 + layer;
        return -1;
    }
    if (unsigned(index - kModEnvelope1First - kFirstStage) < kStages)
        return 4;
    const int fromBase = index - modEnvelope2Base_;
    if (fromBase < 0 || fromBase >= (kModEnvelopeCount - 1) * kModEnvelopeStride)
        return -1;
    if (unsigned(fromBase % kModEnvelopeStride - kFirstStage) < kStages)
        return 5 + fromBase / kModEnvelopeStride;
    return -1;
}

bool SynthEngine::publishedStageValue(int index, float& value)
{
    constexpr int kFirstStage = 19;
    const int slot = stageSlotAt(index);
    if (slot < 0)
        return false;
    // The slot's envelope may be one the part does not have.
    const int id = stageEnvelopeId(slot);
    if (id < 0)
        return false;
    if (!stagesPublished_[slot].load(std::memory_order_acquire))
        return false;
    value = publishedStages_[slot][index - id - kFirstStage].load(std::memory_order_relaxed);
    return true;
}

void SynthEngine::setEnvelopeControl(int id, int which, float value)
{
    StoredEnvelope local(8);
    changeEnvelopeControl(local, id, which, value);
}

void SynthEngine::changeEnvelopeControl(StoredEnvelope& work, int id, int which, float value)
{
    float controls[5];
    readEnvelopeControls(work, id, controls[0], controls[1], controls[2], controls[3], controls[4]);
    float& control = controls[which < 0 ? 0 : which > 4 ? 4 : which];
    // A control set to what the shape already shows leaves the shape alone:
    // a rebuild from the five controls would cut stages longer than the
    // controls reach and round the others.
    if (sameStageControl(control, value))
        return;
    control = value;
    buildEnvelopeFromControls(work, id, 0, controls[0], controls[1], controls[2], controls[3], controls[4]);
}

void SynthEngine::refreshEnvelope(int id)
{
    StoredEnvelope local(8);
    refreshEnvelopeWith(local, id);
}

void SynthEngine::refreshEnvelopeWith(StoredEnvelope& local, int id)
{
    resetWorkEnvelope(local);
    getEnvelope(id, local);
    local.updateLengthKnob();
    setEnvelope(id, local);
}

// ---- edits

bool SynthEngine::editEnvelope(int id, int op, int n, int a, int b, float c, float d, float e)
{
    StoredEnvelope local(8);
    return editEnvelopeWith(local, id, op, n, a, b, c, d, e);
}

bool SynthEngine::editEnvelopeWith(StoredEnvelope& local, int id, int op, int n, int a, int b, float c, float d,
                                   float e)
{
    resetWorkEnvelope(local);
    getEnvelope(id, local);
    const int count = local.count();
    switch (op) {
    case 0:
        // The new points continue the time spacing; they take the levels,
        // shapes and curvatures of the envelope from its start.
        local.setPointCount(2 * count);
        for (int j = 2 * count; j >= count; --j) {
            local.setLevel(j, local.getLevel(j - count));
            local.setShape(j, local.getShape(j - count));
            local.setCurvature(j, local.getCurvature(j - count));
        }
        break;
    case 1:
        local.setPointCount(count / 2);
        break;
    case 2:
        // From the end, so that each time has room above it.
        for (int i = count; i >= 0; --i)
            local.setTime(i, 2.0f * local.getTime(i));
        break;
    case 3:
        for (int i = 0; i <= count; ++i)
            local.setTime(i, local.getTime(i) / 2.0f);
        break;
    case 4:
        local.randomize(n != 0, a != 0, b != 0, c, d, e);
        break;
    default:
        break;
    }
    setEnvelope(id, local);
    return true;
}

// ---- ids and modulation-envelope queries

int SynthEngine::modEnvelopeId(int g)
{
    return PartLayout::modEnvelopeFirstIndex(g, modEnvelope2Base_);
}

int SynthEngine::firstEnvelopeOfLayer(int l)
{
    return PartLayout::ampEnvelopeFirstIndex(l);
}

int SynthEngine::secondEnvelopeOfLayer(int l)
{
    return hasFeature(kLayerEnvelopesFeature) ? PartLayout::filterEnvelopeFirstIndex(l) : -1;
}

int SynthEngine::thirdEnvelopeOfLayer(int l)
{
    return hasFeature(kLayerEnvelopesFeature) ? PartLayout::pitchEnvelopeFirstIndex(l) : -1;
}

DepthEnvelope* SynthEngine::modEnvelopeGeneratorById(int id)
{
    for (int g = 0; g < kModEnvelopeCount; ++g)
        if (modEnvelopeId(g) == id)
            return modEnvelopeGenerators_[g].get();
    return nullptr;
}

float SynthEngine::modEnvelopeValueById(int id)
{
    const DepthEnvelope* generator = modEnvelopeGeneratorById(id);
    return generator ? generator->getProgress() : 0.0f;
}

float SynthEngine::envelopePlayPosition(int id)
{
    for (int g = 0; g < kModEnvelopeCount; ++g)
        if (modEnvelopeId(g) == id)
            return modEnvelopePlayPositions_[g].load(std::memory_order_relaxed);
    return 0.0f;
}

int SynthEngine::lastModEnvelopeIndex(int)
{
    return getModEnvelopeCount() >= 4 ? 3 : -1;
}

int SynthEngine::lastModEnvelopeIndexOrZero(int x)
{
    const int index = lastModEnvelopeIndex(x);
    return index < 0 ? 0 : index;
}

bool SynthEngine::isLastModEnvelope(int x)
{
    return x == lastModEnvelopeIndex(x);
}

bool SynthEngine::isPolyLastModEnvelope(int x)
{
    return getParameter(kPolyLastModEnvelopeParameter) > 0.01f && isLastModEnvelope(x);
}

// ---- groove envelopes

LoopSuite* SynthEngine::grooveEnvelopeSuite()
{
    GrooveLibrary* library = GrooveLibrary::findOrCreate(grooveLibrarySource_, kGrooveEnvelopeLibrary, 1);
    return library ? library->getSuiteAt(0) : nullptr;
}

Loop* SynthEngine::getGrooveEnvelope(int index)
{
    if (index < 0)
        return nullptr;
    LoopSuite* suite = grooveEnvelopeSuite();
    return suite && index < suite->loopCount() ? suite->loopAt(index) : nullptr;
}

bool SynthEngine::getGrooveEnvelopeName(int index, SimpleString& text)
{
    const Loop* loop = getGrooveEnvelope(index);
    if (!loop)
        return false;
    text.assign(loop->name.text());
    return true;
}

int SynthEngine::findGrooveEnvelope(const char* name)
{
    LoopSuite* suite = name ? grooveEnvelopeSuite() : nullptr;
    for (int i = 0; suite && i < suite->loopCount(); ++i)
        if (suite->loopAt(i)->name.compare(name) == 0)
            return i;
    return -1;
}
