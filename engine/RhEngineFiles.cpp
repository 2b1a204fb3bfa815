// The file services of the engine root: the data folder and the paths below
// it, the origin of a loading patch, module preset files and the engine's
// preferences.
#include "RhEngine.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "EffectPresetFiles.h"
#include "EnginePresetHost.h"
#include "EffectsRack.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "StringList.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A folder of the path (created when missing) joined in place.
void enterFolder(SimpleString& path, const char* name)
{
    // The parent is copied first because path is both the source and the output of the call.
    SimpleString folder(&path);
    makeSubfolder(folder.text(), path, name);
}

} // namespace

// Each enterFolder step makes its folder when missing. The link is resolved before the last step,
// so "Shared Data" is made and named below the link's target rather than below the link.
void RhEngine::getSharedDataFolder(SimpleString& path)
{
    applicationSupportPath(path, "Quillmont", 1);
    enterFolder(path, "KIVO");
    resolveSymbolicLink(path);
    enterFolder(path, "Shared Data");
}

void RhEngine::getDataFolder(SimpleString& path)
{
    getSharedDataFolder(path);
}

void RhEngine::getImagesFolder(SimpleString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Defaults");
    appendPathComponent(path, "images");
}

// The three folders are created on the way down, but the default file's name is only appended: the
// caller must expect that no such file exists yet.
void RhEngine::getMidiLearnFolder(SimpleString& path, int withDefaultFile)
{
    getDataFolder(path);
    enterFolder(path, "Settings Library");
    enterFolder(path, "Presets");
    enterFolder(path, "MIDI Learn");
    if (withDefaultFile)
        appendPathComponent(path, "Default.midiLrn");
}

// Kind 2 gives "Defaults/Factory/default factory.mlt_" plus the short name and leaves the
// product's addition out. Any other kind puts the addition before the extension: with addition "X"
// and short name "abc", kind 1 ends in "Defaults/initialX.mlt_abc" and kind 0 in
// "Defaults/defaultX.mlt_abc".
void RhEngine::getDefaultMultiPath(SimpleString& path, int kind)
{
    SimpleString shortName, addition;
    getProductInfo(nullptr, nullptr, &shortName, nullptr, &addition);
    getDataFolder(path);
    appendPathComponent(path, "Defaults");
    SimpleString name;
    if (kind == 2) {
        appendPathComponent(path, "Factory");
        name.assign("default factory");
    } else {
        name.assign(kind == 1 ? "initial" : "default");
        name.append(addition);
    }
    name.append(".mlt_");
    name.append(shortName);
    appendPathComponent(path, name.text());
}

void RhEngine::noteFactoryPath(const char* path, int isMulti)
{
    // Both fields are cleared before any early return, so a null path or one outside the factory
    // folders leaves no origin from the previous load.
    factoryLibrary.assign("");
    factoryFileName.assign("");
    if (path == nullptr)
        return;
    logMessage(isMulti ? "Multi loading: %s" : "Patch loading: %s", path);
    const char* prefix = isMulti ? "Settings Library/Multis/Factory/" : "Settings Library/Patches/Factory/";
    const char* found = std::strstr(path, prefix);
    if (found == nullptr)
        return;
    // The library is the folder right below the prefix: "Settings
    // Library/Patches/Factory/Keys/Soft/A" gives "Keys". Without a further slash the whole rest is
    // taken.
    const char* library = found + std::strlen(prefix);
    const char* end = std::strchr(library, '/');
    factoryLibrary.assign("");
    factoryLibrary.appendN(library, end != nullptr ? int(end - library) : int(std::strlen(library)));
    SimpleString* name = pathWithoutExtension(path);
    // The returned string belongs to this method, which copies and then deletes it.
    if (name != nullptr) {
        factoryFileName.assign(name);
        delete name;
    }
}

// An origin already recorded wins. Otherwise the name is derived from the product and the current
// patch's library, and out stays empty when they don't match.
void RhEngine::getLibraryName(SimpleString& out)
{
    out.assign(&originLibrary);
    if (!out.isEmpty())
        return;
    SimpleString product;
    getProductInfo(&product, nullptr, nullptr, nullptr, nullptr);
    const char* userFolder = product.compare("Brastel") == 0   ? "User"
                             : product.compare("Halvora") == 0 ? "User Brastel"
                                                               : "";
    if (userFolder[0] == 0)
        return;
    std::lock_guard<std::mutex> guard(currentPatch_.mutex);
    if (currentPatch_.library.compare(userFolder) == 0)
        out.assign("Brastel Library");
}

// The document is built in memory and written in one go, so the file isn't touched until
// serialization has finished. Returns 0 for a null argument or a failed write.
int RhEngine::saveXmlPresetFile(XmlSerializable* object, int flags, const char* path, const char* rootName)
{
    if (object == nullptr || path == nullptr)
        return 0;
    SimpleString text;
    {
        // The inner block ends the writer and the document, which refer to text, before text goes
        // to disk.
        XmlDocument document(&text);
        XmlElement writer;
        document.beginWriting(writer);
        writer.openTag(rootName);
        object->serializeXml(writer, flags, 1, this);
        writer.endAttributes();
        writer.closeTag(rootName);
        document.close();
    }
    return writeTextFileWhole(path, text) ? 1 : 0;
}

namespace {

// Only the first child of the top element is considered, and its name must equal rootName. All
// checks come before beginFullLoad, so a wrong or unreadable document neither starts a full load
// nor reaches the object. A result of 1 means the root matched, not that each value was found.
int readPreset(XmlSerializable* object, int flags, XmlDocument& document, const char* rootName, RhEngine* engine,
               bool fullLoad)
{
    XmlElement top, element;
    if (object == nullptr || !document.load(top) || !top.nextChild(element))
        return 0;
    if (element.name.compare(rootName) != 0)
        return 0;
    if (fullLoad)
        engine->beginFullLoad();
    object->serializeXml(element, flags, 0, engine);
    return 1;
}

} // namespace

int RhEngine::loadXmlPresetFile(XmlSerializable* object, int flags, const char* path, const char* rootName)
{
    if (path == nullptr)
        return 0;
    ArchiveXmlDocument document{SimpleString(path)};
    return readPreset(object, flags, document, rootName, this, true);
}

// Unlike the file variant, this doesn't begin a full load. The document takes a pointer to a
// modifiable string, so it works on a copy of the caller's text.
int RhEngine::loadXmlPresetText(XmlSerializable* object, int flags, const SimpleString& text, const char* rootName)
{
    SimpleString copy(&text);
    XmlDocument document(&copy);
    return readPreset(object, flags, document, rootName, this, false);
}

void RhEngine::serializeEnginePreference(const char* key, int index, int writing, float defaultValue)
{
    if (writing) {
        // The largest float needs 39 digits, a point, nine decimals and a sign, 50 characters in
        // all, so 64 bytes hold any finite value.
        char value[64];
        std::snprintf(value, sizeof value, "%.9f", double(getParameter(index)));
        writePreferenceString("RhEngine", key, value, false);
        return;
    }
    SimpleString stored;
    // A missing key leaves the default, which is then set like a stored value; stored text that
    // isn't a number reads as 0.
    float value = defaultValue;
    if (readPreferenceString("RhEngine", key, stored, nullptr))
        value = std::strtof(stored.text(), nullptr);
    setParameter(index, 0, 1, value);
}

void RhEngine::serializeEngineTextPreference(const char* key, SimpleString& text, int writing)
{
    if (writing)
        writePreferenceString("RhEngine", key, text.text(), false);
    else
        readPreferenceString("RhEngine", key, text, nullptr);
}

// The choice between the two layouts rests on the folder alone, not on the preset file, so the
// resulting path may name a file that doesn't exist; matchSlotToUnit tests for that.
void RhEngine::getFactoryEffectPresetPath(int effectType, SimpleString& path)
{
    getDataFolder(path);
    SimpleString candidate(&path);
    appendPathComponent(candidate, "Settings Library/Presets/Factory/Effects");
    if (isFolder(candidate.text()))
        path.assign(&candidate);
    else
        appendPathComponent(path, "Factory/Core Library/Presets/Effects");
    SimpleString typeName;
    EffectsRack::getTypeName(effectType, typeName);
    appendPathComponentString(path, typeName);
    appendPathComponent(path, "00. Default Preset.fxp_qdx");
}

// The slot is given as the index of its first parameter, as matchSlotToUnit passes it. The result
// is 1 even when there is no preset to read.
int RhEngine::loadFactoryEffectPreset(int effectType, int slotParameter)
{
    SimpleString path(SimpleString::reserve1024);
    getFactoryEffectPresetPath(effectType, path);
    loadEffectPreset(path.text(), slotParameter, 0);
    return 1;
}

void RhEngine::serializeEffectRack(XmlElement& xml, int firstParameter, int writing, int keep)
{
    EnginePresetHost host(*this);
    exchangeEffectRack(xml, firstParameter, writing != 0, keep != 0, host, *this, false);
}

int RhEngine::saveRackPreset(const char* path, int rack)
{
    EnginePresetHost host(*this);
    return writeEffectRackPreset(path, rack, host) ? 1 : 0;
}

int RhEngine::loadRackPreset(const char* path, int rack, int keep)
{
    EnginePresetHost host(*this);
    readEffectRackPreset(path, rack, keep != 0, host);
    return 1;
}

int RhEngine::saveEffectPreset(const char* path, int slot)
{
    EnginePresetHost host(*this);
    return writeEffectPreset(path, slot, host) ? 1 : 0;
}

// The outcome of the read isn't reported: the result is 1 either way, whereas saveEffectPreset
// returns 0 on failure.
int RhEngine::loadEffectPreset(const char* path, int slot, int keep)
{
    EnginePresetHost host(*this);
    readEffectPreset(path, slot, keep != 0, host);
    return 1;
}

int RhEngine::removeSparseFolder(const char* path)
{
    if (path == nullptr)
        return 0;
    SimpleString data(SimpleString::reserve1024);
    getDataFolder(data);
    // Once the first length characters match, path[length] is at worst the terminator, so reading
    // it is valid. The next character is read only after a slash was found, and it must not be the
    // end, which keeps the data folder itself from being deleted.
    const size_t length = std::strlen(data.text());
    // Strictly inside: a sibling whose name merely starts the same is not.
    if (std::strncmp(path, data.text(), length) != 0 || path[length] != '/' || path[length + 1] == 0)
        return 0;
    StringList files;
    listFilesRecursively(path, files, 0);
    // The count includes what listFilesRecursively finds: 19 files still let the folder go, 20
    // keep it.
    if (files.count() >= 20)
        return 0;
    deleteFolder(path, 0);
    deleteFolder(path, 1);
    return 1;
}
