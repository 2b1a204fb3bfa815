// Parts and layers set from the initial multi, a new multi, multi files
// opened from the browser, and a few small services of the master.
//
// The initial multi is an ordinary multi file used as a set of building
// blocks: its first part element is the "Default" part, its second the
// "Empty" part, and its layer elements are layer templates. It is read from
// disk by every operation here, so an edited file takes effect at once.
#include "DadudOzuduv.h"

#include "FileReader.h"
#include "PathTexts.h"
#include "SampleDatabaseWithSpigots.h"
#include "XmlDocument.h"

#include <mutex>

namespace {

constexpr const char* kPartTag = "SynthSubEngine";
constexpr const char* kLayerTag = "VOICE";
// Part elements are children of the root; layer elements lie inside the
// part's engine element and its module element.
constexpr int kPartDepth = 1;
constexpr int kLayerDepth = 4;
constexpr int kDefaultPartElement = 0;
constexpr int kEmptyPartElement = 1;
constexpr int kEmptyLayerElement = 0;
// Everything but the MIDI learns.
constexpr uint32_t kTemplateLoadFlags = 0xdfffffffu;
constexpr int kFirstLayerParameter = 7;
constexpr int kLayerParameterStride = 422;
constexpr int kMultiFileKind = 5;

}  // namespace

bool DadudOzuduv::loadSubEngineFromFile(int wholePart, int p, int layer, const char* name, const char* path,
                                        int index, int depth, const char* tag, uint32_t loadFlags)
{
    MasterPart* engine = part(p);
    if (!engine || !path || !tag || (!wholePart && layer != 0 && layer != 1))
        return false;
    SimpleString text;
    {
        FileReader reader(path);
        if (!reader.isOpen() || !reader.readAllText(text) || reader.readError())
            return false;
    }
    if (text.isEmpty())
        return false;
    XmlDocument document(&text);
    XmlElement top, found;
    int counter = 0;
    if (!document.load(top) || !top.findDescendant(tag, counter, index, depth, 0, found))
        return false;
    engine->setLoadFlags(loadFlags);
    if (wholePart) {
        // The part's reader takes its engine mutex itself.
        engine->loadXml(found, loadFlags, nullptr);
        std::lock_guard<std::mutex> lock(engine->currentPatch().mutex);
        engine->currentPatch().name.assign(name ? name : "");
        engine->currentPatch().path.assign("");
        return true;
    }
    // The layer's routings go only once its replacement is known to be
    // there, so a missing template leaves the layer whole.
    engine->clearLayerModulationRows(layer);
    engine->setLoading(1);
    engine->serializeVoiceElement(found, kFirstLayerParameter + kLayerParameterStride * layer, layer, 0);
    engine->setLoading(0);
    return true;
}

bool DadudOzuduv::newMulti()
{
    setAuxiliarySetting(0);
    SimpleString initial;
    getInitialMultiPath(initial);
    if (!openMultiFile(initial.text()))
        return false;
    bool all = true;
    for (int i = 0; i < getPartCount(); ++i)
        all = setPartToEmpty(i, 0) && all;
    if (sampleDatabase_)
        sampleDatabase_->notifyPartChanged();
    std::lock_guard<std::mutex> lock(currentPatch().mutex);
    currentPatch().name.assign("Empty");
    currentPatch().attributes.clear();
    currentPatch().path.assign("");
    return all;
}

bool DadudOzuduv::openInitialMulti()
{
    SimpleString initial;
    getInitialMultiPath(initial);
    return openMultiFile(initial.text());
}

bool DadudOzuduv::setPartToDefault(int p)
{
    setAuxiliarySetting(0);
    SimpleString initial;
    getInitialMultiPath(initial);
    const bool loaded = loadSubEngineFromFile(1, p, 0, "Default", initial.text(), kDefaultPartElement, kPartDepth,
                                              kPartTag, kTemplateLoadFlags);
    if (sampleDatabase_)
        sampleDatabase_->notifyPartChanged();
    return loaded;
}

bool DadudOzuduv::setPartToEmpty(int p, int notify)
{
    setAuxiliarySetting(0);
    SimpleString initial;
    getInitialMultiPath(initial);
    const bool loaded = loadSubEngineFromFile(1, p, 0, "Empty", initial.text(), kEmptyPartElement, kPartDepth,
                                              kPartTag, kTemplateLoadFlags);
    if (notify && sampleDatabase_)
        sampleDatabase_->notifyPartChanged();
    return loaded;
}

bool DadudOzuduv::setLayerToEmpty(int p, int layer) { return setLayerToTemplate(p, layer, kEmptyLayerElement); }

bool DadudOzuduv::setLayerToTemplate(int p, int layer) { return setLayerToTemplate(p, layer, layer); }

bool DadudOzuduv::setLayerToTemplate(int p, int layer, int element)
{
    setAuxiliarySetting(0);
    SimpleString initial;
    getInitialMultiPath(initial);
    const bool loaded =
        loadSubEngineFromFile(0, p, layer, "Empty", initial.text(), element, kLayerDepth, kLayerTag, kTemplateLoadFlags);
    if (sampleDatabase_)
        sampleDatabase_->notifyPartChanged();
    return loaded;
}

bool DadudOzuduv::openMultiFile(const char* path)
{
    setAuxiliarySetting(0);
    syncGlobalSettings(1);
    const bool opened = openMulti(path, "", kMultiFileKind) != 0;
    if (sampleDatabase_) {
        sampleDatabase_->releaseUnusedSounds();
        sampleDatabase_->notifyPartChanged();
    }
    return opened;
}

void DadudOzuduv::getUserTagsFolder(SimpleString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Settings Library");
    appendPathComponent(path, "User Tags");
}

void DadudOzuduv::applyMasterTune(float hertz)
{
    tuning_.setReferenceFrequency(hertz);
    for (int i = 0; i < getPartCount(); ++i)
        if (MasterPart* engine = part(i))
            engine->setReferencePitch(hertz);
}

int DadudOzuduv::forwardToPart(int p, int q, int& kind, int& sourceFirst, int& rowFirst, int routing,
                               int& routingCount, SimpleString* name)
{
    MasterPart* engine = part(p);
    return engine ? engine->findModulationRouting(q, kind, sourceFirst, rowFirst, routing, routingCount, name) : 0;
}
