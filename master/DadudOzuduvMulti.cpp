// The multi text: the whole state of the instrument as one XML text, which is
// at once the content of a multi file, the state the host keeps with a song
// and the default multi a new instance starts from. Its writer and reader,
// the load kinds, multi files, the default multis and the host state.
//
// Every text is parsed, and checked to hold a DadudOzuduv element, before
// anything of the running multi changes: a damaged song chunk or file is
// refused whole, with the multi, its learns and its undo history as they were.
#include "DadudOzuduv.h"
#include "PlatformServices.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "Index.h"
#include "InputMapper.h"
#include "MasterParamBlocks.h"
#include "MidiLearn.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PointerArray.h"
#include "RenderThread.h"
#include "XmlDocument.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kRootTag = "DadudOzuduv";
constexpr const char* kPartTag = "SynthSubEngine";
constexpr int kEditorMultiMark = 394;
constexpr uint32_t kPartLearnFlags = 0xeffffffeu;
constexpr uint32_t kAspectMask = 0xcffffffeu;

std::atomic<int> gMultiReads{0};

// The learn table as the observer of every parameter attribute: a learn is
// stored beside the attribute of its parameter, under the parameter's key.
// hostOnly reads only the host automation learns (kind 16).
class LearnObserver : public SerializationObserver {
public:
    LearnObserver(MidiLearnManager& manager, bool hostOnly) : manager_(manager), hostOnly_(hostOnly) {}
    void attributeWritten(XmlElement& element, const char* key, int index) override
    {
        manager_.writeLearnAttributes(element, key, index);
    }
    void attributeRead(XmlElement& element, const char* key, int index) override
    {
        if (hostOnly_)
            manager_.readLearnAttributesOfKind(element, key, index, kLearnKindHostAutomation);
        else
            manager_.readLearnAttributes(element, key, index);
    }
    void controlParametersMoved(const int* from, const int* to, int count) override
    {
        IntArray before, after;
        for (int i = 0; i < count; ++i) {
            before.add(from[i]);
            after.add(to[i]);
        }
        manager_.remapTargets(before, after);
    }

private:
    MidiLearnManager& manager_;
    bool hostOnly_;
};

void multiExtension(RhEngine& engine, SimpleString& out)
{
    SimpleString shortForm;
    engine.getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
    out.assign("mlt_");
    out.append(shortForm.text());
}

void readWholeFile(const char* path, SimpleString& out)
{
    out.assign("");
    FileReader reader(path);
    if (reader.isOpen())
        reader.readAllText(out);
}

}  // namespace

struct DadudOzuduv::ParsedMulti {
    SimpleString text;
    XmlDocument document{&text};
    XmlElement top;  // the document node
};

int DadudOzuduv::multiReadCount() { return gMultiReads.load(std::memory_order_relaxed); }

// ---- the master's own block

void DadudOzuduvEngineParamBlock::serializeXml(XmlElement& xml, int writing)
{
    static const char* const kTag = "DadudOzuduvEngineParamBlock";
    if (writing)
        xml.openTag(kTag);
    // The mapper's own places. Its three behaviours share their keys, so
    // their places are kept only in their own elements inside the mapper's
    // element: under one element the keys would repeat.
    SimpleString key;
    for (int n = 1; n <= InputMapper::kSimpleBase && mapper_; ++n) {
        mapper_->getParameterName(n - 1, key, true, nullptr);
        if (key.isEmpty())
            continue;
        // A place missing from the text keeps the value the reset gave it.
        engine_->serializeFloatParameter(xml, key.text(), n, writing, nullptr, 1, engine_->getParameter(n));
    }
    if (writing) {
        xml.endAttributes();
        owned_->serializeElement(xml, 1, nullptr);
        xml.closeTag(kTag);
        return;
    }
    XmlElement child;
    while (xml.nextChild(child))
        if (child.name.compare("MasterEngineBaseParamBlock") == 0) {
            owned_->serializeElement(child, 0, nullptr);
            break;
        }
}

// ---- writer and reader

int DadudOzuduv::serializeXml(XmlElement& xml, uint32_t, int writing, void* extra)
{
    return serializeXml(xml, writing, writing ? 0 : 1, static_cast<LoadContext*>(extra));
}

int DadudOzuduv::serializeXml(XmlElement& xml, int writing, int readDescription, LoadContext* context)
{
    if (writing) {
        LearnObserver observer(*this, false);
        targetBase = 0;
        setSerializationObserver(&observer);
        SimpleString version;
        getProductInfo(nullptr, &version, nullptr, nullptr, nullptr);
        xml.openTag(kRootTag);
        xml.writeAttribute("vers", version.text());
        xml.endAttributes();
        xml.openTag("ENTRYDESCR");
        currentPatch().serializeXml(xml, 1, 1, nullptr);
        xml.endAttributes();
        xml.closeTag("ENTRYDESCR");
        if (block_)
            block_->serializeXml(xml, 1);
        if (mapper_)
            mapper_->writeXml(xml);
        xml.openTag("MIDIlearn");
        {
            std::lock_guard<LearnTableMutex> lock(MidiLearnManager::mutex_);
            writeCaptureLearns(xml);
        }
        xml.endAttributes();
        xml.closeTag("MIDIlearn");
        for (int i = 0; i < getPartCount(); ++i) {
            MasterPart* engine = part(i);
            if (!engine)
                continue;
            targetBase = partParameterBase(i);
            engine->setSerializationObserver(&observer);
            xml.openTag(kPartTag);
            engine->serializeXml(xml, 0, 1, nullptr);
            xml.closeTag(kPartTag);
            engine->setSerializationObserver(nullptr);
            targetBase = 0;
        }
        xml.closeTag(kRootTag);
        setSerializationObserver(nullptr);
        return 1;
    }

    if (initialised_ == 0)
        reset();
    initialised_ = 2;
    const bool full = isFullLoad() != 0;
    if (full)
        for (int i = 0; i < getPartCount(); ++i)
            if (MasterPart* engine = part(i))
                engine->stopBackgroundJobs(1);
    // With the learns of the multi refused by the preference, a full load
    // still restores the bindings of the host's automation parameters.
    const bool learns = hasLoadFlag(kLoadMidiLearns) != 0;
    const bool allLearns = learns && (!full || isLoadMidiLearnEnabled());
    LearnObserver observer(*this, !allLearns);
    SerializationObserver* observing = learns ? &observer : nullptr;
    targetBase = 0;
    setSerializationObserver(observing);
    xml.getAttribute("vers", multiVersion, "");

    int nextPart = 0;
    bool described = false;
    XmlElement child;
    while (xml.nextChild(child)) {
        const SimpleString& tag = child.name;
        if (tag.compare(kPartTag) == 0) {
            if (nextPart < getPartCount())
                readPartElement(nextPart, child, observing);
            ++nextPart;
        } else if (tag.compare("DadudOzuduvEngineParamBlock") == 0) {
            if (block_)
                block_->serializeXml(child, 0);
        } else if (tag.compare("InputMapper") == 0) {
            if (mapper_)
                mapper_->readXml(child);
        } else if (tag.compare("MIDIlearn") == 0) {
            if (!allLearns)
                continue;
            int read = 0;
            while (readCaptureLearn(child, read))
                ++read;
            if (read == 0)
                continue;
            for (int p = 0; p < getPartCount(); ++p) {
                MidiLearn* learn = findLearn(kLearnPatchTargetBase + p, -1, -1, -1, -1, nullptr, 0, 0);
                if (learn) {
                    notifyListeners(kLearnPatchTargetBase, learn, 0, 0);
                    break;
                }
            }
        } else if (tag.compare("ENTRYDESCR") == 0) {
            described = true;
            if (readDescription)
                currentPatch().serializeXml(child, 0, 1, context);
        }
    }
    setSerializationObserver(nullptr);
    gMultiReads.fetch_add(1, std::memory_order_relaxed);
    // Older texts describe the multi on the root itself.
    if (readDescription && !described)
        currentPatch().serializeXml(xml, 0, 1, context);
    return 1;
}

void DadudOzuduv::readPartElement(int p, XmlElement& element, SerializationObserver* observer)
{
    MasterPart* engine = part(p);
    if (!engine)
        return;
    targetBase = partParameterBase(p);
    engine->setSerializationObserver(observer);
    engine->copyLoadFlags(*this);
    engine->setMultiLoadContext(libraryName.text(), multiPath.text());
    engine->noteFactoryPath(multiPath.text(), 1);
    // The part's own reader takes its engine mutex around the read.
    engine->loadXml(element, engine->getLoadFlags(), nullptr);
    SimpleString notice;
    if (engine->getLoadNotice(notice))
        setLoadNotice(notice);
    engine->setSerializationObserver(nullptr);
    engine->setLoadMode(1);
    engine->setMultiLoadContext("", "");
    targetBase = 0;
}

// ---- loading a multi text

bool DadudOzuduv::parseMulti(const char* text, int length, ParsedMulti& parsed)
{
    // Exactly length bytes, up to a zero byte among them: a chunk a host
    // truncated may have lost its terminator.
    parsed.text.assign("");
    if (text && length > 0)
        parsed.text.appendN(text, length);
    if (parsed.text.isEmpty() || !parsed.document.load(parsed.top))
        return false;
    XmlElement root;
    while (parsed.top.nextChild(root))
        if (root.name.compare(kRootTag) == 0)
            return true;
    return false;
}

bool DadudOzuduv::applyMulti(ParsedMulti& parsed, int kind, int readDescription)
{
    if (kind == 5)
        kind = isLoadMidiLearnEnabled() ? 0 : 1;
    setLoadMode(kind);
    if (hasLoadFlag(kLoadMidiLearns)) {
        // The learns the text brings replace the table's; a load that takes
        // only the host automation learns (kind 6, or learns refused by the
        // preference) replaces only those.
        const bool allLearns = !isFullLoad() || isLoadMidiLearnEnabled();
        MidiLearnManager::clearLearns(kind == 6 || !allLearns ? 1 : 0, 0);
    }
    XmlElement root;
    while (parsed.top.nextChild(root))
        if (root.name.compare(kRootTag) == 0)
            serializeXml(root, 0, readDescription, this);
    if (hasLoadFlag(kLoadMidiLearns))
        dropUnpairedLayerLearns(getLoadFlags());
    removeSteps(-1);
    return true;
}

static void postCorruptedNotice(NoticeBoard& board, const char* name)
{
    SimpleString text;
    text.appendFormat("Cannot load Multi data because it is corrupted (either from song or from multi file '%s'). "
                      "Try loading another Multi from the Multi browser.",
                      name ? name : "");
    board.postText(text.text(), 1);
}

bool DadudOzuduv::loadMultiData(const char* text, int length, int kind, int, int readDescription)
{
    ParsedMulti parsed;
    if (!parseMulti(text, length, parsed)) {
        SimpleString name;
        getPatchName(name, 0);
        postCorruptedNotice(*this, name.text());
        return false;
    }
    const bool applied = applyMulti(parsed, kind, readDescription);
    // A read on the main thread is in force when it returns: the reactions
    // that wait for that thread (tuning loads, round robins, the parts'
    // voices and patterns) run now, with every engine mutex released.
    if (isMainThread())
        runMainThreadTasks();
    return applied;
}

void DadudOzuduv::dropUnpairedLayerLearns(uint32_t flags)
{
    if (!(flags & kLoadMidiLearns))
        return;
    std::lock_guard<LearnTableMutex> lock(MidiLearnManager::mutex_);
    const int count = learns_.count();
    for (int i = 0; i < count; ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (learn->target < kFirstPartParameter || learn->number < 0 || isCaptureTarget(learn->target))
            continue;
        const int q = (learn->target - kFirstPartParameter) % parametersPerPart_;
        if (!isLayerParameter(q))
            continue;
        const int r = (q - 7) % 422;
        if (r != 25 && r != 26)
            continue;
        const int sibling = learn->target + (r == 25 ? 1 : -1);
        bool paired = false;
        for (int j = 0; j < count && !paired; ++j) {
            const MidiLearn* other = learnAtIndex(j);
            paired = other->target == sibling && other->number == learn->number;
        }
        if (!paired) {
            learn->target = -1;
            learn->number = -1;
        }
    }
}

// ---- multi files

int DadudOzuduv::openMulti(const char* path, const char* library, int kind)
{
    SimpleString text;
    FileReader reader(path ? path : "");
    if (!path || !reader.isOpen() || reader.readError()) {
        SimpleString notice("Cannot open Multi ");
        notice.append(path ? path : "");
        postNotice(notice.text(), 1);
        return 0;
    }
    reader.readAllText(text);
    reader.close();
    // The file is checked before the multi is reset: a damaged file leaves
    // the multi as it was.
    ParsedMulti parsed;
    if (!parseMulti(text.text(), text.length(), parsed)) {
        SimpleString* name = lastPathComponent(path);
        postCorruptedNotice(*this, name ? name->text() : path);
        delete name;
        return 0;
    }
    const bool fresh = !(kind == 3 || kind == 4 || kind == 6);
    if (fresh) {
        reset();
        libraryName.assign(library ? library : "");
        multiPath.assign(path);
    }
    applyMulti(parsed, kind, fresh ? 1 : 0);
    syncGlobalSettings(0);
    setParameterAndNotifyHooks(kEditorMultiMark, 0, 1, 0.0f);
    libraryName.assign("");
    multiPath.assign("");
    return 1;
}

bool DadudOzuduv::saveMulti(const char* path, const AttributeList* attributes, int computeSize)
{
    if (path && path[0])
        currentPatch().setFromPath(SimpleString(path));
    SimpleString extension, file;
    multiExtension(*this, extension);
    currentPatch().getFilePath(extension.text(), file);
    SimpleString folder, name;
    {
        std::lock_guard<std::mutex> lock(currentPatch().mutex);
        folder.assign(currentPatch().path.text());
        name.assign(currentPatch().name.text());
    }
    // A multi never loaded or saved (or a new one) has no file yet.
    if (folder.isEmpty() || name.isEmpty()) {
        postNotice("Must load a multi before trying to save it", 1);
        return false;
    }
    if (attributes) {
        SimpleString text;
        attributes->toString(text, false);
        std::lock_guard<std::mutex> lock(currentPatch().mutex);
        currentPatch().attributes.fromString(text, false);
    }
    if (computeSize) {
        PointerArray shared;
        double size = 0.0;
        for (int i = 0; i < getPartCount(); ++i)
            if (MasterPart* engine = part(i))
                size += engine->updateSizeAttribute(&shared);
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", size);
        std::lock_guard<std::mutex> lock(currentPatch().mutex);
        currentPatch().attributes.setAttribute("size", text, false);
    }
    // The item's folder, with any missing folders above it.
    if (!pathExists(folder.text()))
        makeParentFolders(file.text(), pathDepth(file.text()));
    void* data = nullptr;
    const int length = getChunk(&data, 0) - 1;
    // Written beside the file and renamed over it once whole: a full disk or
    // a failed write leaves the multi that was there untouched.
    const bool written =
        replaceFileContents(file.text(), static_cast<const char*>(data), size_t(length > 0 ? length : 0)) == 1;
    SimpleString notice;
    if (!written) {
        notice.appendFormat("Error: Cannot write to Multi file %s", file.text());
        postNotice(notice.text(), 1);
        return false;
    }
    const char* fileName = file.text();
    for (const char* c = file.text(); *c; ++c)
        if (*c == '/' || *c == '\\')
            fileName = c + 1;
    notice.appendFormat("Multi %s has been saved to disk", fileName);
    postNotice(notice.text(), 0);
    setModified(0);
    return true;
}

// ---- the host state

int DadudOzuduv::getChunk(void** data, int)
{
    chunk_.assign("");
    if (initialised_ != 0) {
        XmlDocument document(&chunk_);
        XmlElement root;
        document.beginWriting(root);
        serializeXml(root, 1, 0, this);
        document.close();
    } else {
        readDefaultMultiText(chunk_);
    }
    if (data)
        *data = const_cast<char*>(chunk_.text());
    return chunk_.length() + 1;
}

int DadudOzuduv::setChunk(const void* data, int size, int isPreset)
{
    setAuxiliarySetting(0);
    const int restored = loadMultiData(static_cast<const char*>(data), size, 0, isPreset, 1) ? 1 : 0;
    if (!restored)
        return 0;
    readyForFirstNotes();
    return 1;
}

void DadudOzuduv::readyForFirstNotes()
{
    // The master's own changes (the parts' channels among them) are the
    // render's to apply: its next chunk applies them all, before any part
    // takes a note. Delivered a share a chunk instead, the first notes would
    // meet as much of the state as the host's block size had let through.
    requestFullDelivery();
    // Each part read asked its next pass, which comes before the part's
    // first events, for every change it marked, so the pass a part skips
    // after a read has nothing left to wait for: a host that restores and
    // plays at once would lose its first notes to it.
    if (onMainThreadOutsideRender())
        for (int i = 0; i < getPartCount(); ++i)
            if (MasterPart* engine = part(i))
                engine->takeLoadFinishedMark();
}

// ---- default multis

int DadudOzuduv::readDefaultMultiText(SimpleString& out)
{
    out.assign("");
    SimpleString user;
    getDefaultMultiPath(user, 0);
    if (!pathExists(user.text())) {
        SimpleString factory;
        getDefaultMultiPath(factory, 2);
        if (pathExists(factory.text())) {
            if (SimpleString* folder = parentFolder(user.text())) {
                makeFolder(folder->text());
                delete folder;
            }
            copyFile(factory.text(), user.text(), 1);
        }
    }
    if (!pathExists(user.text())) {
        SimpleString notice;
        notice.appendFormat("Cannot find default multi %s", user.text());
        postNotice(notice.text(), 1);
        return 0;
    }
    readWholeFile(user.text(), out);
    return out.length();
}

int DadudOzuduv::ensureInitialState(int force)
{
    if (!force && initialised_ != 0)
        return 0;
    SimpleString text;
    readDefaultMultiText(text);
    reset();
    if (loadMultiData(text.text(), text.length(), 0, 0, 1))
        readyForFirstNotes();
    initialised_ = 1;
    return 1;
}

bool DadudOzuduv::loadPartFromMultiFile(int p, const char* name, const char* path, int index, int depth,
                                        const char* tag, uint32_t loadFlags)
{
    return loadSubEngineFromFile(1, p, 0, name, path, index, depth, tag, loadFlags);
}

bool DadudOzuduv::restoreFactoryDefaultMulti(uint32_t flags)
{
    SimpleString factory, text;
    getDefaultMultiPath(factory, 2);
    readWholeFile(factory.text(), text);
    if (text.isEmpty() || !loadMultiData(text.text(), text.length(), 0, 0, 1))
        return false;
    if (flags & kLoadMidiLearns)
        MidiLearnManager::clearLearns(0, 0);
    const uint32_t aspects = flags & kAspectMask;
    SimpleString user;
    getDefaultMultiPath(user, 0);
    for (int i = 0; i < getPartCount(); ++i) {
        MasterPart* engine = part(i);
        if (!engine)
            continue;
        if (flags & kLoadMidiLearns) {
            LearnObserver observer(*this, false);
            targetBase = partParameterBase(i);
            engine->setSerializationObserver(&observer);
            loadPartFromMultiFile(i, "Empty", user.text(), i, 1, kPartTag, kPartLearnFlags);
            engine->setSerializationObserver(nullptr);
            targetBase = 0;
        }
        if (aspects)
            loadPartFromMultiFile(i, "Empty", user.text(), i, 1, kPartTag, aspects | kLoadValues);
    }
    return saveMulti(user.text(), nullptr, 1);
}

// ---- the multi index

int DadudOzuduv::findMultiIndexEntry(const SimpleString& name, const SimpleString& library, SimpleString& entry)
{
    // While a multi file is opened the current item is that file.
    if (!libraryName.isEmpty() && !multiPath.isEmpty())
        return resolveItemPath(library, &currentPatch(), entry);
    Index* index = multiIndex();
    return index ? index->findEntryInLibrary(library, name, entry) : 0;
}
