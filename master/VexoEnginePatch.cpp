// The part's document: its text for the host, patch files with their top
// level ("VexoPart", the product block, "SynthEngine" with "ARP" and
// "SYNTHENG"), the size of the samples a patch uses, the resolver of the
// patch's own reference while a file loads, and arpeggiator presets.
#include "VexoEngine.h"

#include "Arpeggiator.h"
#include "ArchiveXmlDocument.h"
#include "AttributeList.h"
#include "DiagnosticsLog.h"
#include "DrumKitKeymap.h"
#include "EffectPresetFiles.h"
#include "DiskQueries.h"
#include "EngineObservers.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "VexoProduct.h"
#include "XmlDocument.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char* kEngineElementNames[] = {"SynthEngine", "SynthEngin2", "SynthEngine2"};
constexpr int kArpOnOffParameter = 2644;
constexpr int kReloadedParameter = 1;
constexpr int kSlotsPerLayer = 3;
constexpr int kBytesPerSample = 4;

bool isEngineElement(const SimpleString& name)
{
    for (const char* accepted : kEngineElementNames)
        if (name.compare(accepted) == 0)
            return true;
    return false;
}

// The arpeggiator's settings as the content of a preset file's root.
class ArpPresetContent : public XmlSerializable {
public:
    explicit ArpPresetContent(VexoEngine& engine) : engine_(engine) {}
    int serializeXml(XmlElement& element, int flags, int writing, RhEngine*) override
    {
        engine_.readWriteArpXml(element, uint32_t(flags), writing);
        return 1;
    }

private:
    VexoEngine& engine_;
};

// The bytes of sample data the loaded source holds: channels x frames x 4
// for each waveform of each zone, a waveform already in `counted` left out
// (and each one counted added to it).
double sourceSampleBytes(SoundSourceObject* source, PointerArray& counted)
{
    if (source == nullptr || !source->isMultisample())
        return 0.0;
    auto* instrument = static_cast<InstrumentMultisample*>(source);
    double bytes = 0.0;
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
        if (bundle == nullptr)
            continue;
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                for (int w = 0; layer && w < layer->getWaveformCount(); ++w) {
                    SampleWaveform* waveform = layer->getWaveform(w);
                    SampleFileSpigot* tap = waveform ? waveform->tap.load(std::memory_order_acquire) : nullptr;
                    if (tap == nullptr || counted.insertSorted(tap) == 0)
                        continue;
                    bytes += double(tap->channelCount) * double(tap->frameCount) * kBytesPerSample;
                }
            }
        }
    }
    return bytes;
}

} // namespace

// ---------------------------------------------------------------- document

int VexoEngine::serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra)
{
    (void)extra;
    if (writing) {
        xml.endAttributes();
        block_->serializeBlock(xml, this, 1);
        xml.openTag(kEngineElement);
        serializeSynthElement(xml, flags, 1);
        xml.closeTag(kEngineElement);
        return 1;
    }
    partLoading_.store(1, std::memory_order_release);
    XmlElement child;
    while (xml.nextChild(child)) {
        if (child.name.compare(VexoEngineParamBlock::kElementName) == 0)
            block_->serializeBlock(child, this, 0);
        else if (isEngineElement(child.name))
            serializeSynthElement(child, flags, 0);
    }
    forcePatchValues();
    partLoading_.store(0, std::memory_order_release);
    return 1;
}

int VexoEngine::serializeSynthElement(XmlElement& xml, uint32_t flags, int writing)
{
    if (writing) {
        xml.endAttributes();
        // The arpeggiator writes outside the engine mutex, the modules inside.
        xml.openTag(kArpElement);
        readWriteArpXml(xml, flags, 1);
        xml.closeTag(kArpElement);
        lockEngine();
        readWriteModules(xml, flags, 1);
        unlockEngine();
        writeDrumKeymap(xml);
        return 1;
    }
    if (isFullLoad()) {
        if (hasLoadFlag(kLoadArpeggiator))
            setParameter(kArpOnOffParameter, 0, 0, 0.0f);
        // A load still running would place its source into the patch being
        // read; it is cancelled (and waited for) before the engine is held,
        // since a finishing load takes the engine mutex itself.
        stopBackgroundJobs(1);
        loadsUnfinished_.store(0);
        cancelLoads_.store(0);
    }
    lockEngine();
    // The modules come from "SYNTHENG", or in older files from the engine
    // element itself.
    readWriteModules(xml, flags, 0);
    XmlElement child;
    bool arpRead = false, keymapRead = false;
    while (xml.nextChild(child)) {
        if (!arpRead && child.name.compare(kArpElement) == 0) {
            arpRead = true;
            if (hasLoadFlag(kLoadArpeggiator)) {
                arpResetWasOn_ = 0;
                readWriteArpXml(child, flags, 0);
            }
        } else if (!keymapRead && child.name.compare(kKeymapElement) == 0 && isFullLoad()) {
            keymapRead = true;
            readDrumKeymap(&child);
        }
    }
    unlockEngine();
    // A patch without a keymap element has none: the part's keymap is emptied,
    // so that restoring a state from before the first mapping takes it away.
    if (!keymapRead && isFullLoad())
        readDrumKeymap(nullptr);
    // Custom controls the read placed elsewhere are reported to the listener
    // of the engine's documents; the import map is then spent.
    reportCustomControlMoves();
    clearImportMap();
    return 1;
}

void VexoEngine::writeDrumKeymap(XmlElement& xml)
{
    DrumKitKeymap keymap(kKeymapElement);
    copyDrumKeymap(keymap);
    if (keymap.getEntryCount() == 0)
        return;
    xml.openTag(kKeymapElement);
    writeKeymapEntries(xml, keymap);
    xml.closeTag(kKeymapElement);
}

void VexoEngine::readDrumKeymap(XmlElement* element)
{
    DrumKitKeymap keymap(kKeymapElement);
    if (element)
        readKeymapEntries(*element, keymap, kMaxKeymapEntries);
    setDrumKeymap(keymap);
}

int VexoEngine::readWriteModules(XmlElement& element, uint32_t flags, int writing)
{
    return SynthEngine::serializeXml(element, flags, writing, static_cast<ItemPathResolver*>(this));
}

void VexoEngine::readWriteArpXml(XmlElement& xml, uint32_t flags, int writing)
{
    (void)flags;
    if (Arpeggiator* arp = arpeggiator())
        arp->serializeXml(xml, 0, writing != 0);
    else if (writing)
        xml.endAttributes();
}

void VexoEngine::writeDocument(XmlElement& writer)
{
    writer.openTag(kRootName);
    serializeXml(writer, 0, 1, nullptr);
    writer.closeTag(kRootName);
}

bool VexoEngine::readDocument(XmlElement& top)
{
    XmlElement root;
    if (!top.nextChild(root) || !isAcceptedRoot(root.name.text()))
        return false;
    loadXml(root, 0, arpeggiator());
    return true;
}

int VexoEngine::getChunk(void** data, int isPreset)
{
    (void)isPreset;
    {
        XmlDocument document(&chunkText_);
        XmlElement writer;
        document.beginWriting(writer);
        writeDocument(writer);
        document.close();
    }
    if (data)
        *data = const_cast<char*>(chunkText_.text());
    return chunkText_.length() + 1;
}

int VexoEngine::setChunk(const void* data, int size, int isPreset)
{
    (void)isPreset;
    if (data == nullptr || size <= 0)
        return 1;
    // Exactly the bytes given, up to a zero among them: a text without its
    // closing zero is never read past its end.
    const char* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size_t(size));
    const std::string bounded(bytes, zero ? size_t(static_cast<const char*>(zero) - bytes) : size_t(size));
    SimpleString text(bounded.c_str());
    XmlDocument document(&text);
    XmlElement top;
    if (document.load(top))
        readDocument(top);
    return 1;
}

// ---------------------------------------------------------------- files

int VexoEngine::loadPatchFile(const char* path, const char* library, uint32_t loadFlags)
{
    setLoadFlags(loadFlags);
    loadingPath_.assign("");
    loadingLibrary_.assign("");
    if (path == nullptr || *path == '\0')
        return 1;
    // The file is parsed and its root checked before the part is touched: a
    // file that does not read, or is another kind of document, leaves the
    // part as it was.
    ArchiveXmlDocument document{SimpleString(path)};
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root))
        return 1;
    if (!isAcceptedRoot(root.name.text())) {
        logMessage("Patch loading: %s is not a patch of this product", path);
        return 2;
    }
    if (loadFlags & kLoadValues) {
        clearPart(0);
        loadingPath_.assign(path);
        loadingLibrary_.assign(library ? library : "");
    }
    noteFactoryPath(path, 0);
    loadXml(root, 0, arpeggiator());
    noteFactoryPath(nullptr, 0);
    loadingPath_.assign("");
    loadingLibrary_.assign("");
    return 0;
}

double VexoEngine::updateSizeAttribute(PointerArray* sharedSamples, AttributeList& attributes)
{
    // Loads still running finish first (nothing is cancelled).
    while (loadsQueued_.load() > 0 || loadsUnfinished_.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PointerArray own;
    PointerArray& counted = sharedSamples ? *sharedSamples : own;
    double size = 0.0;
    for (int layer = 0; layer < 2; ++layer)
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
            size += sourceSampleBytes(layerSources(layer).getSource(slot), counted);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", size);
    attributes.setAttribute("size", text, false);
    return size;
}

double VexoEngine::updateSizeAttribute(PointerArray* sharedSamples)
{
    return updateSizeAttribute(sharedSamples, currentPatch().attributes);
}

int VexoEngine::savePatchFile(const char* path, const AttributeList* attributes, const char* prefix, int byReference)
{
    LibraryItemRef& patch = currentPatch();
    updateSizeAttribute(nullptr, patch.attributes);
    SimpleString extension(prefix ? prefix : "");
    extension.append(VexoProduct::kShortForm);
    SimpleString target;
    if (byReference) {
        target.assign(&patch.path);
        appendPathComponent(target, patch.name.text());
        target.append(".");
        target.append(extension);
    } else {
        if (path == nullptr || *path == '\0')
            return 0;
        target.assign(path);
    }
    if (attributes) {
        SimpleString text;
        attributes->toString(text, true);
        patch.attributes.fromString(text, true);
    }
    SimpleString userFolder;
    getProductDataFolder(userFolder);
    for (const char* level : {"Settings Library", "Patches", "User"}) {
        appendPathComponent(userFolder, level);
        if (!pathExists(userFolder.text()))
            makeFolder(userFolder.text());
    }

    // The document is written beside the target and renamed over it once whole.
    XmlDocument document;
    document.path.assign(&target);
    XmlElement writer;
    bool whole = document.beginWriting(writer);
    if (whole)
        writeDocument(writer);
    whole = document.close() && whole;
    if (!whole) {
        logMessage("Patch saving: cannot write %s", target.text());
        return 0;
    }
    return 1;
}

int VexoEngine::setPatchPathFromName(const SimpleString& name, const SimpleString& library, SimpleString& path)
{
    LibraryItemRef& patch = currentPatch();
    if (!loadingPath_.isEmpty()) {
        std::unique_ptr<SimpleString> folder(parentFolder(loadingPath_.text()));
        SimpleString full(folder ? folder->text() : "");
        appendPathComponent(full, name.text());
        const char* dot = std::strrchr(loadingPath_.text(), '.');
        if (dot && std::strstr(dot, kPatchPrefix)) {
            full.append(dot);
        }
        patch.setFromPath(full);
        {
            std::lock_guard<std::mutex> guard(patch.mutex);
            patch.library.assign(&loadingLibrary_);
        }
        path.assign(folder ? folder->text() : "");
        return 1;
    }
    Index* index = libraryIndex();
    return index ? index->findEntryInLibrary(library, name, path) : 0;
}

int VexoEngine::resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path)
{
    if (item == nullptr)
        return 0;
    SimpleString name;
    {
        std::lock_guard<std::mutex> guard(item->mutex);
        name.assign(&item->name);
    }
    // Only the patch's own reference lies beside the file being read; other
    // references are found through the library index.
    if (item != &currentPatch() && !loadingPath_.isEmpty()) {
        Index* index = libraryIndex();
        return index ? index->findEntryInLibrary(library, name, path) : 0;
    }
    return setPatchPathFromName(name, library, path);
}

int VexoEngine::loadArpPreset(const char* path)
{
    ArpPresetContent content(*this);
    const uint32_t flags = getLoadFlags();
    const int read = loadXmlPresetFile(&content, 0, path, kArpPresetRoot);
    setLoadFlags(flags);
    if (read && !isLoading())
        setParameterAndNotifyHooks(kReloadedParameter, 0, 0, 1.0f);
    return read;
}

int VexoEngine::saveArpPreset(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    // The arpeggiator ends the root's attribute list itself, before its
    // pattern elements.
    SimpleString text;
    {
        XmlDocument document(&text);
        XmlElement writer;
        document.beginWriting(writer);
        writer.openTag(kArpPresetRoot);
        readWriteArpXml(writer, 0, 1);
        writer.closeTag(kArpPresetRoot);
        document.close();
    }
    return writeTextFileWhole(path, text) ? 1 : 0;
}
