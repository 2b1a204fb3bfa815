/*
 * Finds the folders and bundle paths a plug-in needs, reads a bundle's version from its property
 * list, and writes a folder tree as menu XML. The bundle paths start from the file name the
 * dynamic loader reports for this very code and climb or extend it as text. The application
 * support folder is looked up once and then served from a cache. The menu writer handles real
 * folders and packed archives through the same recursion, differing only in how entries are
 * listed.
 */
#include "WellKnownFolders.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "PackedArchive.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "SimpleString.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

// The bundle name pluginBundlePathFor uses when its caller gives none.
SimpleString productName("", SimpleString::zeroed);
StringList audioSearchFolders;

namespace {

std::string& applicationSupportCache()
{
    // Allocated and never freed, so the string stays usable even while static objects are being
    // destroyed at exit.
    static std::string* cache = new std::string;
    return *cache;
}

const std::string& applicationSupportFolderCached()
{
    static std::once_flag once;
    // The lookup happens once per process, even with several threads. If it fails, the cached text
    // stays empty and is not looked up again.
    std::call_once(once, [] {
        char* folder = nullptr;
        if (applicationSupportFolder(&folder) && folder)
            applicationSupportCache() = folder;
        std::free(folder);
    });
    return applicationSupportCache();
}

std::mutex& modulePathLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string& modulePathStorage()
{
    static std::string* text = new std::string;
    return *text;
}

// Passing an address inside this function makes dladdr name the binary that contains it, which for
// a loaded plug-in is the plug-in and not the host program. The result is empty when the lookup
// fails.
std::string wellKnownModulePath()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&wellKnownModulePath), &info) && info.dli_fname)
        return info.dli_fname;
    return std::string();
}

std::string wellKnownFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // A path without a slash has no folder and gives an empty text; "/a/b" gives "/a".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Returns true only if the whole text fitted. With size 4, "abcd" leaves "abc" plus the NUL and
// returns false; a null or zero-sized buffer is not touched.
bool copyBounded(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n == text.size();
}

// The text of an element's first text child ("" when none).
const char* plistElementText(const TiXmlElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// The result tells whether the document could be read, and found whether it held a version. Keys
// and values are siblings in a property list, so the value is recognised by the element just
// before it.
bool plistVersion(const char* plistPath, SimpleString& version, bool logLines, bool& found)
{
    found = false;
    ArchiveXmlDocument doc{SimpleString(plistPath)};
    XmlElement handle;
    if (!doc.load(handle))
        return false;
    const TiXmlNode* top = doc.doc ? doc.doc->RootElement() : nullptr;
    if (!top)
        return false;
    for (const TiXmlElement* child = top->FirstChildElement(); child; child = child->NextSiblingElement()) {
        bool afterVersionKey = false;
        for (const TiXmlElement* e = child->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const char* text = plistElementText(e);
            if (logLines)
                logMessage("plist %s", text);
            if (afterVersionKey && strcasecmp(e->Value(), "string") == 0) {
                version.assign(text);
                found = true;
            }
            // Set after the check above, so on the next round it describes the previous sibling.
            // The scan goes on after a match, so a later one would replace the version.
            afterVersionKey = std::strcmp(text, "CFBundleVersion") == 0;
        }
    }
    return true;
}

// Writes one menu element for the folder and recurses for each subfolder. Files become numbered
// attributes a0, a1 and so on, and must all be written before endAttributes, since nested menus
// are the element's content.
void folderMenuElement(XmlElement& writer, const char* folder, const char* extensionFilter,
                       const char* firstItem, int keepExtensions, const char* excludePrefix,
                       const char* archive)
{
    writer.openTag("menu");
    const char* last = findLastPathSeparator(folder, 1);
    std::string name = last ? last : folder;
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    writer.writeAttribute("name", name.c_str());
    int counter = 0;
    if (firstItem) {
        writer.writeAttribute("a0", firstItem);
        counter = 1;
    }
    StringList entries, subfolders;
    if (archive) {
        listArchiveFolder(folder, &entries, 0, archive);
        listArchiveFolder(folder, &subfolders, 1, archive);
    } else {
        listFolder(folder, entries, 0);
        listFolder(folder, subfolders, 1);
    }
    for (int i = 0; i < entries.count(); ++i) {
        const char* entry = entries.textAt(i);
        // Names also listed as subfolders are skipped here; they become nested menus below.
        if (subfolders.indexOf(entry) >= 0)
            continue;
        if (extensionFilter) {
            const char* ext = pathExtension(entry);
            if (!ext || std::strcmp(ext, extensionFilter) != 0)
                continue;
        }
        char attribute[32];
        // The counter moves only for entries that passed the filters, so numbering has no gaps;
        // with firstItem, which takes a0, files start at a1.
        std::snprintf(attribute, sizeof attribute, "a%d", counter++);
        if (keepExtensions) {
            writer.writeAttribute(attribute, entry);
        } else {
            std::unique_ptr<SimpleString> bare(pathWithoutExtension(entry));
            writer.writeAttribute(attribute, bare ? bare->text() : entry);
        }
    }
    writer.endAttributes();
    size_t prefixLength = excludePrefix ? std::strlen(excludePrefix) : 0;
    for (int i = 0; i < subfolders.count(); ++i) {
        const char* sub = subfolders.textAt(i);
        // The prefix hides subfolders only; files with the same prefix are still listed.
        if (prefixLength > 0 && std::strncmp(sub, excludePrefix, prefixLength) == 0)
            continue;
        std::string path = std::string(folder) + "/" + sub;
        // The first item is passed as null so that it appears only in the top menu.
        folderMenuElement(writer, path.c_str(), extensionFilter, nullptr, keepExtensions, excludePrefix,
                          archive);
    }
    writer.closeTag("menu");
}

} // namespace

void applicationSupportPath(SimpleString& out, const char* name, int create)
{
    const std::string& folder = applicationSupportFolderCached();
    std::string joined = folder;
    if (name && *name) {
        if (joined.empty() || joined.back() != '/')
            joined += '/';
        joined += name;
    }
    out.assign(joined.c_str());
    // An empty support folder blocks creation, because the joined path would then lie at the file
    // system's root.
    if (create && !folder.empty()) {
        SimpleString probe(joined.c_str());
        // The parent is made before the child because mkdir creates a single level. A name with
        // several components therefore needs its inner folders to exist already. Mode 0700 limits
        // access to the owner.
        if (!pathExists(probe)) {
            ::mkdir(folder.c_str(), 0700);
            ::mkdir(joined.c_str(), 0700);
        }
    }
}

void desktopFolder(SimpleString& out)
{
    const char* home = std::getenv("HOME");
    if (!home) {
        out.assign("/tmp");
        return;
    }
    // appendFormat adds to the existing text, so the output is emptied first.
    out.assign("");
    out.appendFormat("%s/%s", home, "Desktop");
}

void temporaryPath(SimpleString& out, const char* name)
{
    char* folder = nullptr;
    if (temporaryFolder(&folder) && folder && *folder)
        out.assign(folder);
    else
        out.assign("/tmp");
    // Freed only after the text was assigned, and on the failure path too, where freeing null does
    // nothing.
    std::free(folder);
    if (name)
        appendPathComponent(out, name);
}

void moduleExecutablePath(SimpleString& out)
{
    out.assign(wellKnownModulePath().c_str());
}

bool moduleExecutablePath(char* buffer, size_t size)
{
    return copyBounded(wellKnownModulePath(), buffer, size);
}

// For a binary in Contents/MacOS this leads to Contents/Resources. The ".." stays in the text, so
// comparing it with a normalised path will not match.
void bundleResourcesPath(SimpleString& out)
{
    out.assign((wellKnownFolderOf(wellKnownModulePath()) + "/../Resources").c_str());
}

bool bundleResourcesPath(char* buffer, size_t size)
{
    return copyBounded(wellKnownFolderOf(wellKnownModulePath()) + "/../Resources", buffer, size);
}

// Four steps up lead from the executable to the folder holding the bundle:
// /P/VST/A.vst/Contents/MacOS/A passes MacOS, Contents and A.vst and ends at /P/VST. If a parent
// is missing, 0 is returned and out is left alone.
int pluginFolderFor(const char* executablePath, SimpleString& out)
{
    SimpleString current(executablePath ? executablePath : "");
    for (int level = 0; level < 4; ++level) {
        std::unique_ptr<SimpleString> parent(parentFolder(current.text()));
        if (!parent)
            return 0;
        current.assign(parent->text());
    }
    out.assign(current.text());
    return 1;
}

int pluginBundlePathFor(const char* executablePath, SimpleString& out, const char* name)
{
    SimpleString folder;
    if (!pluginFolderFor(executablePath, folder)) {
        if (name)
            return 0;
    } else {
        out.assign(folder.text());
    }
    out.append("/");
    out.append(name ? name : productName.text());
    // Tested after the separator was appended, so a folder ending in "/VST" matches as well.
    out.append(out.find("/VST/") >= 0 ? ".vst" : ".component");
    return 1;
}

int pluginFolder(SimpleString& out)
{
    return pluginFolderFor(wellKnownModulePath().c_str(), out);
}

int pluginBundlePath(SimpleString& out, const char* name)
{
    return pluginBundlePathFor(wellKnownModulePath().c_str(), out, name);
}

// Returns 0 when the path is missing, is no folder or has an unreadable property list. Otherwise
// it returns 1, with "Unknown" as the version if none is found.
int bundleVersion(const char* bundlePath, SimpleString& outVersion)
{
    const char* path = bundlePath ? bundlePath : "";
    logMessage("SC W %s", path);
    if (!pathExists(path))
        return 0;
    // The escaped form serves only the log line; file access uses the plain path.
    SimpleString escaped(path);
    escaped.replaceAll(" ", "%20");
    logMessage("SC X %s", escaped.text());
    if (!isFolder(path)) {
        logMessage("SC C %s", path);
        return 0;
    }
    std::string plist = std::string(path) + "/Contents/Info.plist";
    // The bundle's information dictionary is its property list.
    SimpleString version;
    bool found = false;
    if (!plistVersion(plist.c_str(), version, false, found)) {
        logMessage("SC B %s", path);
        return 0;
    }
    // A version of fewer than two characters is not accepted here. It leads to the second, logging
    // pass below, which takes whatever text it finds.
    if (found && version.length() >= 2) {
        outVersion.assign(version.text());
        return 1;
    }
    logMessage("SC A %s", path);
    outVersion.assign("Unknown");
    if (!pathExists(plist.c_str())) {
        logMessage("plist file not found");
        return 1;
    }
    SimpleString again;
    if (plistVersion(plist.c_str(), again, true, found) && found)
        outVersion.assign(again.text());
    return 1;
}

void folderMenuXml(const char* folder, const char* extensionFilter, SimpleString& out,
                   const char* firstItem, int keepExtensions, const char* excludePrefix)
{
    out.assign("");
    if (!folder)
        return;
    // Kept in a local owner because the recursion uses the archive's text until the last menu is
    // written. Null means the folder is listed from disk.
    std::unique_ptr<SimpleString> archive(findPackedArchive(folder));
    XmlDocument doc(&out);
    XmlElement writer;
    if (!doc.beginWriting(writer))
        return;
    folderMenuElement(writer, folder, extensionFilter, firstItem, keepExtensions, excludePrefix,
                      archive ? archive->text() : nullptr);
    // The document writes into out, so it is closed once the outermost menu is complete.
    doc.close();
}

// Stores a copy, with null becoming an empty text. The path functions above do not read it; they
// ask the loader instead.
void setModulePathText(const char* text)
{
    std::lock_guard<std::mutex> guard(modulePathLock());
    modulePathStorage() = text ? text : "";
}

const char* modulePathText()
{
    std::lock_guard<std::mutex> guard(modulePathLock());
    return modulePathStorage().c_str();
}
