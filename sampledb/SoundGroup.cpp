/*
 * Keeps a sound's tree of bundles, stacks, velocity layers and waveforms, moves it between disk
 * and memory, searches it, and picks the waveforms for a note. loadHitBundles fills the bundle
 * list, then each bundle's stacks, then the owner pointers, and sets the loaded flag that saving
 * and unloading rely on. attachOwners and reserveRoundRobinStates reach just the layers present
 * when they are called, so they belong after loading or adding. selectSamples changes nothing in
 * the tree's structure and hands its picks out through the choice list.
 */
#include "SoundGroup.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "ObjectFiles.h"
#include "PathTexts.h"
#include "SampleChoiceList.h"
#include "SampleWaveform.h"

#include <cmath>
#include <cstring>

SoundGroup::SoundGroup(const char* groupName) : SampleDbObject(groupName) {}

SoundGroup::~SoundGroup() = default;

HitBundle* SoundGroup::getHitBundleAt(int index) const
{
    return bundles.at<HitBundle>(index);
}

HitBundle* SoundGroup::getHitBundle(int pitch, int variant) const
{
    // The kind folds both numbers into one key: pitch 38 with variant 2 gives 2038. Pitches from 0
    // to 999 keep the keys of different variants apart.
    int kind = pitch + 1000 * variant;
    for (int i = 0; i < getHitBundleCount(); ++i) {
        HitBundle* bundle = getHitBundleAt(i);
        if (bundle->bundleKind == kind)
            return bundle;
    }
    return nullptr;
}

void SoundGroup::removeHitBundle(HitBundle* bundle)
{
    bundles.removeObject(bundle, 1);
}

int SoundGroup::countWaveforms(int pitch, int variant, int* outWaveforms, int velocity) const
{
    // Cleared before the lookup so that the caller reads 0, not an old value, when the bundle is
    // absent.
    if (outWaveforms)
        *outWaveforms = 0;
    HitBundle* bundle = getHitBundle(pitch, variant);
    if (!bundle)
        return 0;
    int layers = 0;
    int waveforms = 0;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        int stackWaveforms = 0;
        layers += bundle->getLayerHitStack(s)->countHitVelocities(&stackWaveforms, velocity);
        waveforms += stackWaveforms;
    }
    if (outWaveforms)
        *outWaveforms = waveforms;
    return layers;
}

// Works in two passes: the folder tree gives the bundles, then the folder named after each bundle
// gives its stacks. Owners come last because they are set on layers that exist only from then on.
// Once loaded is set, a call with another folder, library or putMicFirst does nothing until
// unloadHitBundles.
void SoundGroup::loadHitBundles(const char* groupFolder, SampleLibrary* library, int putMicFirst)
{
    if (loaded)
        return;
    HitBundle bundlePrototype;
    loadObjectsFromFolderTree(bundles, groupFolder, "HitBundle", bundlePrototype, 0, nullptr);
    LayerHitStack stackPrototype;
    for (int b = 0; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        SimpleString bundleFolder(groupFolder ? groupFolder : "");
        appendPathComponent(bundleFolder, bundle->name.text());
        loadObjectsFromFolder(bundle->stacks, bundleFolder.text(), "LayerHitStack", stackPrototype, 0, 0, "xml");
        if (putMicFirst)
            bundle->putMicBeforeDI();
    }
    attachOwners(library);
    loaded = 1;
}

void SoundGroup::attachOwners(SampleLibrary* library)
{
    // The visitor answers false throughout so that the walk covers the whole tree. The waveforms
    // get a plain pointer to this group, so it must outlive their use of it.
    visitVelocityLayers([&](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w) {
            layer->getWaveform(w)->library = library;
            layer->getWaveform(w)->ownerGroup = this;
        }
        return false;
    });
}

HitVelocity* SoundGroup::visitVelocityLayers(
    const std::function<bool(HitBundle*, LayerHitStack*, HitVelocity*)>& visit) const
{
    // The walk goes by index and fetches the accepted layer a second time, so a visitor must not
    // add, remove or reorder bundles, stacks or layers.
    for (int b = 0; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
                if (visit(bundle, stack, stack->getHitVelocity(v)))
                    return stack->getHitVelocity(v);
            }
        }
    }
    return nullptr;
}

// Deletes the bundles, so no pointer into the tree may be used afterwards, and unsaved changes are
// lost. Resetting loaded lets the next loadHitBundles read the folders again.
void SoundGroup::unloadHitBundles()
{
    for (int b = getHitBundleCount() - 1; b >= 0; --b)
        delete getHitBundleAt(b);
    bundles.clear();
    loaded = 0;
}

void SoundGroup::saveToFolder(const char* parentFolder, const char* fileName)
{
    SimpleString groupFolder(parentFolder ? parentFolder : "");
    appendPathComponent(groupFolder, name.text());
    if (pathExists(groupFolder.text())) {
        // Bundles removed or renamed in memory would otherwise leave old folders behind for the
        // next load to pick up. A group that is not loaded has its bundles only on disk, so
        // emptying the folder would lose them.
        if (loaded)
            deleteFolderContents(groupFolder.text(), 1, 0);
    } else {
        makeFolder(groupFolder.text());
        if (!pathExists(groupFolder.text()))
            return;
    }
    saveObjectFile(groupFolder.text(), fileName, this, nullptr);
    saveObjectsInFolders(bundles, groupFolder.text(), nullptr, 0);
    for (int b = 0; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        SimpleString bundleFolder(groupFolder);
        appendPathComponent(bundleFolder, bundle->name.text());
        saveObjects(bundle->stacks, bundleFolder.text(), nullptr, -1, 0, 0, nullptr);
    }
}

LayerHitStack* SoundGroup::findLayerHitStack(const char* stackName, const HitBundle* bundle) const
{
    if (!bundle)
        return nullptr;
    return static_cast<LayerHitStack*>(bundle->stacks.findByName(stackName));
}

HitBundle* SoundGroup::findBundleWithStack(int n, const char* stackName, LayerHitStack** outStack) const
{
    if (outStack)
        *outStack = nullptr;
    for (int b = 0; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        LayerHitStack* stack = findLayerHitStack(stackName, bundle);
        // The short circuit lowers n only at bundles that hold the stack: with n = 1 the first
        // match brings it to 0 and the second is returned. A negative n finds nothing.
        if (stack && n-- == 0) {
            if (outStack)
                *outStack = stack;
            return bundle;
        }
    }
    return nullptr;
}

int SoundGroup::hasLayerHitStack(const char* stackName) const
{
    return findBundleWithStack(0, stackName, nullptr) ? 1 : 0;
}

namespace {

// Visits the distinct stack names in order of first appearance until the
// visitor answers true; the number visited.
template <class Visit>
int forEachStackName(const SoundGroup& group, Visit visit)
{
    int distinct = 0;
    for (int b = 0; b < group.getHitBundleCount(); ++b) {
        HitBundle* bundle = group.getHitBundleAt(b);
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            const char* stackName = bundle->getLayerHitStack(s)->name.text();
            // A name is new when no earlier bundle holds it and no earlier stack of this bundle
            // has it. Bundles with Mic, DI and then DI, Room give Mic index 0, DI index 1 and Room
            // index 2.
            bool seen = false;
            for (int e = 0; e < b && !seen; ++e)
                seen = group.getHitBundleAt(e)->stacks.findByName(stackName) != nullptr;
            for (int e = 0; e < s && !seen; ++e)
                seen = std::strcmp(bundle->getLayerHitStack(e)->name.text(), stackName) == 0;
            if (seen)
                continue;
            if (visit(distinct++, stackName))
                return distinct;
        }
    }
    return distinct;
}

} // namespace

int SoundGroup::countStackNames() const
{
    return forEachStackName(*this, [](int, const char*) { return false; });
}

int SoundGroup::getStackName(int n, SimpleString& out) const
{
    int found = 0;
    forEachStackName(*this, [&](int index, const char* stackName) {
        if (index != n)
            return false;
        // Written only on a match, so an n out of range leaves the caller's text as it was.
        out.assign(stackName);
        found = 1;
        return true;
    });
    return found;
}

int SoundGroup::hasUniformBundles() const
{
    if (getHitBundleCount() <= 1)
        return 1;
    HitBundle* first = getHitBundleAt(0);
    for (int b = 1; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        if (bundle->getLayerHitStackCount() != first->getLayerHitStackCount())
            return 0;
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            if (std::strcmp(bundle->getLayerHitStack(s)->name.text(), first->getLayerHitStack(s)->name.text()) != 0)
                return 0;
        }
    }
    return 1;
}

void SoundGroup::reserveRoundRobinStates(int contexts)
{
    visitVelocityLayers([contexts](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        layer->reserveRoundRobinStates(contexts);
        return false;
    });
}

void SoundGroup::selectSamples(int mode, int velocity, int pitch, int loadedOnly, SampleChoiceList& choiceList,
                               int fixedVelocity, int variant, int advance, int mode3Only,
                               const void* voiceContext) const
{
    // Pitch -1 ignores the variant as well.
    HitBundle* bundle = pitch == -1 ? getHitBundleAt(0) : getHitBundle(pitch, variant);
    if (!bundle || bundle->getLayerHitStackCount() == 0)
        return;
    // One round robin for the whole bundle: the first pick decides it.
    int shared = -1;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        SampleChoiceEntry entry;
        float best = 99999.0f;
        float second = 99999.0f;
        bool exact = false;
        // Velocity 100 over layers 0-63, 64-95 and 96-127 gives midpoints 31, 79 and 111 and
        // distances 69, 21 and 11: the third layer ends as best, the second as runner-up. With
        // fixedVelocity 70 the second layer stays best although the third is nearer, and the third
        // becomes runner-up.
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            // Layer ranges come from files: the sum is taken in 64 bits.
            float distance = std::fabs(static_cast<float>(
                velocity - (static_cast<long long>(layer->minimum) + layer->maximum) / 2));
            bool containsFixed = fixedVelocity >= 0 && layer->covers(fixedVelocity);
            bool forBest;
            // Once a layer containing the fixed velocity is best, nearness alone cannot displace
            // it. Another containing layer still can, so the last playable one in the list wins.
            if (fixedVelocity < 0)
                forBest = distance < best;
            else
                forBest = containsFixed || (!exact && distance < best);
            bool forSecond = !forBest && distance < second;
            if (!forBest && !forSecond)
                continue;
            SampleWaveform* waveform;
            // An unplayable pick leaves shared at -1, so the next layer considered picks afresh;
            // after that, layers are asked for the decided sequence number.
            if (shared < 0) {
                waveform = layer->pickWaveform(mode, loadedOnly, advance, mode3Only, voiceContext);
                if (waveform && waveform->isPlayable(mode3Only))
                    shared = waveform->roundRobinSequenceNum;
            } else {
                waveform = layer->getWaveformForSequence(shared, loadedOnly, mode3Only);
            }
            // Skipping before best and second change keeps an unplayable layer from taking the
            // place of a playable one.
            if (!waveform || !waveform->isPlayable(mode3Only))
                continue;
            SampleChoiceSlot slot;
            slot.waveform = waveform;
            slot.velocityLayer = layer;
            slot.stack = stack;
            slot.sequence = waveform->roundRobinSequenceNum;
            if (forBest) {
                if (containsFixed)
                    exact = true;
                second = best;
                entry.second = entry.best;
                best = distance;
                entry.best = slot;
            } else {
                second = distance;
                entry.second = slot;
            }
        }
        // best still has its starting value when no layer was taken. The entry is added even then,
        // so the list is given one for each stack.
        if (std::fabs(best - 99999.0f) < 0.1f)
            entry = SampleChoiceEntry();
        choiceList.addEntry(entry);
    }
}
