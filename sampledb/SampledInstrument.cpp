/*
 * Stores, copies and extends a sampled instrument, a tree of hit bundles, layer hit stacks,
 * velocity layers and waveforms. The XML has two forms: the short one holds the instrument's own
 * attributes only, the full one adds the name and passes the base folder down to each bundle.
 * addSampleFile checks that the file opens before it touches the tree, then walks down from bundle
 * to layer, creating what is missing. findWaveformByFileName goes the other way, from a file name
 * back to the waveform and the objects that hold it.
 */
#include "SampledInstrument.h"

#include "AlertDisplay.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "SampleFile.h"
#include "SampleWaveform.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The text after the last '/' or '\', null without a separator.
const char* fileNameOf(const char* path)
{
    if (!path)
        return nullptr;
    // Both separators count, so paths written on either kind of system work: C:\Kits\a.wav and
    // Kits/a.wav both give a.wav.
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : nullptr;
}

// path relative to base when it lies inside it (a whole component), else path.
const char* relativeInside(const char* path, const SimpleString& base)
{
    // The base must come without a trailing slash: with /D, /D/Kick/a.wav gives Kick/a.wav, but
    // with /D/ the character tested is K and the path comes back whole. An empty base also returns
    // the path unchanged.
    std::size_t baseLength = static_cast<std::size_t>(base.length());
    if (baseLength == 0 || std::strncmp(path, base.text(), baseLength) != 0 || path[baseLength] != '/'
        || !path[baseLength + 1])
        return path;
    return path + baseLength + 1;
}

} // namespace

void sampleDataFolder(SimpleString& out)
{
    applicationSupportPath(out, "Quillmont", 0);
    out.append("/MORVA");
    // relativeInside compares plain text, so a path is recognised as inside this folder only if it
    // is spelled with the resolved location.
    resolveSymbolicLink(out);
}

SampledInstrument::SampledInstrument(const char* instrumentName)
    : SoundGroup(instrumentName), attributeText("")
{
}

SampledInstrument::~SampledInstrument() = default;

int SampledInstrument::writeXml(XmlElement& element)
{
    return writeXmlFull(element, 0, nullptr);
}

int SampledInstrument::readXml(XmlElement& element)
{
    return readXmlFull(element, 0, nullptr);
}

int SampledInstrument::writeXmlFull(XmlElement& element, int full, const char* baseFolder)
{
    element.openTag(className());
    // The short form carries no name, and readXmlFull likewise leaves the name alone unless full
    // is set.
    if (full)
        element.writeAttribute("Name", name.text());
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.text());
    element.writeIntAttribute("PitchedInstr", pitchedFlag);
    element.writeFloatAttribute("Level", level);
    element.endAttributes();
    if (full) {
        for (int b = 0; b < getHitBundleCount(); ++b)
            getHitBundleAt(b)->writeXmlFull(element, 1, baseFolder);
    }
    element.closeTag(className());
    return 1;
}

int SampledInstrument::readXmlFull(XmlElement& element, int full, const char* baseFolder)
{
    element.getAttribute("ATTRIB_VALUE_DATA", attributeText);
    element.getIntAttribute("PitchedInstr", pitchedFlag);
    element.getFloatAttribute("Level", level);
    if (!full)
        return 1;
    element.getAttribute("Name", name);
    XmlElement child;
    // Bundles are added to those already present, as nothing is cleared first. Children other than
    // HitBundle are skipped.
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "HitBundle") != 0)
            continue;
        HitBundle* bundle = new HitBundle();
        bundle->readXmlFull(child, 1, baseFolder);
        // The suffix keeps bundles with equal names apart, since the list can refuse a name it
        // already has. Kind 2038 appends _38_2_ and a random number, so names differ from one load
        // to the next and must not serve as lasting keys.
        bundle->name.appendFormat("_%d_%d_%d", bundle->bundleKind % 1000, bundle->bundleKind / 1000, std::rand());
        bundles.addObjectOrDelete(bundle, 1);
    }
    return 1;
}

void SampledInstrument::copyFrom(const SampledInstrument& other)
{
    // A folder is taken over only from a source that keeps its own; otherwise any old folder text
    // is cleared. The instrument's name is not copied.
    if (other.keepsOwnFolder())
        folder.copyFrom(other.folder);
    else
        folder.assign("");
    level = other.level;
    attributeText.copyFrom(other.attributeText);
    pitchedFlag = other.pitchedFlag;
    // Each bundle is copied into a new object, so the two instruments share none. Bundles already
    // here stay, so start from an empty instrument to get an exact copy.
    for (int b = 0; b < other.getHitBundleCount(); ++b) {
        const HitBundle* source = other.getHitBundleAt(b);
        HitBundle* copy = new HitBundle(source->name.text());
        copy->copyFrom(*source);
        bundles.addObjectOrDelete(copy, 1);
    }
}

SampleWaveform* SampledInstrument::findWaveformByFileName(const char* path, HitBundle** outBundle,
                                                          LayerHitStack** outStack, HitVelocity** outVelocityLayer)
{
    // Only the last path component is compared, case included, so the file may have moved to
    // another folder. A path without a separator finds nothing, and stored paths without one are
    // passed over.
    const char* wanted = fileNameOf(path);
    if (!wanted)
        return nullptr;
    SampleWaveform* found = nullptr;
    visitVelocityLayers([&](HitBundle* bundle, LayerHitStack* stack, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w) {
            const char* stored = fileNameOf(layer->getWaveform(w)->audioFilePath.text());
            if (!stored || std::strcmp(stored, wanted) != 0)
                continue;
            found = layer->getWaveform(w);
            // The out pointers are written on a match only; after a null result they still hold
            // what the caller put there.
            if (outBundle)
                *outBundle = bundle;
            if (outStack)
                *outStack = stack;
            if (outVelocityLayer)
                *outVelocityLayer = layer;
            return true;
        }
        return false;
    });
    return found;
}

SampleWaveform* SampledInstrument::addSampleFile(SampleLibrary* library, int pitch, int velocity, const char* path,
                                                 int replaceFlag)
{
    if (!path)
        return nullptr;
    SimpleString message(SimpleString::reserve256);
    // The type and open checks come before any change to the tree, so a file refused here leaves
    // no empty bundle or layer behind.
    int kind = sampleFileType(path);
    if (kind != kSampleFileKindAiff && kind != kSampleFileKindWav && kind != kSampleFileKindFlac) {
        message.appendFormat("File %s is not a WAV or AIF file, skipping it. ", path);
        showAlert("Notice", message.text());
        return nullptr;
    }
    int error = 0;
    // Opening the file shows that its format can be read and supplies the base note used below.
    // The pointer closes it on every way out.
    std::unique_ptr<SampleFile> file(openSampleFile(path, &error));
    if (!file) {
        message.appendFormat("Cannot open sound %s: format may not be supported - convert file to a basic "
                             "WAV-PCM format then try again.  ",
                             path);
        showAlert("Notice", message.text());
        return nullptr;
    }

    HitBundle* bundle = nullptr;
    for (int b = 0; b < getHitBundleCount() && !bundle; ++b) {
        // The last three digits of the kind hold the pitch, so kinds 38 and 2038 both match pitch
        // 38 and the first in the list is used.
        if (getHitBundleAt(b)->bundleKind % 1000 == pitch)
            bundle = getHitBundleAt(b);
    }
    if (!bundle) {
        char bundleName[32];
        std::snprintf(bundleName, sizeof bundleName, "Pitch %d", pitch);
        bundle = new HitBundle(bundleName);
        // Storing the pitch as the kind lets the next sample of the same pitch find this bundle in
        // the loop above.
        bundle->bundleKind = pitch;
        // A bundle of that name but another kind: the sample has no place.
        if (!bundles.addObjectOrDelete(bundle, 1))
            return nullptr;
    }
    LayerHitStack* stack = bundle->getLayerHitStack(0);
    if (!stack) {
        stack = new LayerHitStack("Layer");
        bundle->addLayerHitStack(stack);
    }
    HitVelocity* layer = stack->findOrAddHitVelocity(velocity);
    if (!layer)
        return nullptr;
    // This must run before the round-robin number is taken from the waveform count below.
    if (replaceFlag)
        layer->removeWaveform(nullptr);

    auto* waveform = new SampleWaveform();
    waveform->a440 = 1.0f;
    waveform->level = 1.0f;
    waveform->runTimeValues[0] = 1.0f;
    waveform->runTimeValues[1] = 1.0f;
    waveform->library = library;
    // A plain back pointer: the search uses it to reach this instrument's folder, so the waveform
    // must not be used after the instrument is gone.
    waveform->ownerGroup = this;
    waveform->baseNote = file->baseNote;
    // Counted before the waveform is added, so numbers start at 0: a layer that already holds two
    // waveforms gives the new one 2.
    waveform->roundRobinSequenceNum = layer->getWaveformCount();
    SimpleString dataFolder;
    sampleDataFolder(dataFolder);
    // A file inside the data folder is stored relative, so it can still be found if that folder
    // moves; a file elsewhere keeps the path as given.
    waveform->audioFilePath.assign(relativeInside(path, dataFolder));
    layer->addWaveform(waveform);
    return waveform;
}
