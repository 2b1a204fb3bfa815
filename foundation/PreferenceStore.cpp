/*
 * Keeps settings in memory as scopes that own name/value pairs, and moves them between that form
 * and an XML file. Loading builds a complete new list of scopes before the old one is dropped;
 * saving renders the text in memory and then swaps the file by a rename. The static operations
 * share one instance, created by initialize or by the first read or write, and hold one mutex for
 * the whole call. Instance operations take no lock, so the static ones can call them while holding
 * it.
 */
#include "PreferenceStore.h"

#include "ArchiveXmlDocument.h"
#include "PathTexts.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kPreferenceRoot = "QuillmontPreferences";
const char* const kPreferenceOldRoot = "TolvaneQDXProperties";

// Created with new and not deleted, because the cleanup object below locks it during static
// destruction, when a plain static mutex could already be gone.
std::mutex& preferenceStoreMutex()
{
    static std::mutex* m = new std::mutex;  // usable until the very end of the process
    return *m;
}

PreferenceStore*& sharedPreferenceStore()
{
    static PreferenceStore* store = nullptr;
    return store;
}

// Frees the shared store during static destruction. releaseShared does not save, so changes made
// without a save or flush are lost at that point.
struct SharedPreferenceStoreCleanup {
    ~SharedPreferenceStoreCleanup() { PreferenceStore::releaseShared(); }
} sharedPreferenceStoreCleanup;

// The file a path finally names: symbolic links followed (relative ones from
// the folder of the link), also when the last one points at nothing yet.
std::string finalLinkTarget(const char* path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char content[4096];
        // readlink writes no terminating zero, so one byte is kept free for it. It fails on a
        // regular or missing file, which ends the walk there.
        const ssize_t n = readlink(current.c_str(), content, sizeof content - 1);
        if (n <= 0)
            break;
        content[n] = 0;
        if (content[0] == '/') {
            current = content;
        } else {
            // Example: the link "/a/b/prefs" containing "c.xml" leads to "/a/b/c.xml". A link path
            // without a slash has no folder part, so the content stands alone.
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + content;
        }
    }
    return current;
}

// The process's file creation mask, read without changing it.
mode_t currentUmask()
{
    // umask() reports the mask only by setting another one, which would affect files created by
    // other threads meanwhile. 022 stands when the status text gives no mask.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return mask;
}

// Writes bytes to a fresh file beside `target` and renames it over target.
// Nothing of the old file is touched unless the new one is complete. A
// symbolic link stays in place and its target gets the new content; the
// file keeps its permissions (a new one gets those any created file gets).
bool replaceFileAtomically(const char* target, const char* bytes, size_t size)
{
    const std::string destination = finalLinkTarget(target);
    struct stat existing;
    // An existing file passes on its permission bits; a new one gets 0666 without the mask's bits,
    // for example 0644 with mask 022.
    const mode_t mode = stat(destination.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                  : (0666 & ~currentUmask());
    // Beside the destination means on the same file system, which rename needs to swap the file in
    // one step. mkstemp fills in the X's in place, so the buffer must be writable.
    std::string buffer = destination + ".saving-XXXXXX";
    int fd = mkstemp(&buffer[0]);
    if (fd < 0)
        return false;
    const std::string temporary = buffer;
    // mkstemp makes the file accessible to its owner alone, so the wanted mode is set here. Once
    // fdopen succeeds the stream owns fd; before that it has to be closed by hand.
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    // Each step stands left of "&& ok" so that it runs even after an earlier failure; the stream
    // must be closed in either case. fsync comes before the rename, or a crash could leave the
    // real name on a file whose bytes never reached the disk.
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------

PreferenceScope::PreferenceScope() : name(""), pairs(static_cast<int>(sizeof(void*))) {}

// The array holds bare pointers, so the pairs have to be deleted one by one before the slots go.
PreferenceScope::~PreferenceScope()
{
    for (int i = 0; i < pairs.count(); ++i)
        delete pairAt(i);
    pairs.freeAll();
}

NameValuePair* PreferenceScope::pairAt(int i) const
{
    void* p = pairs.elementAt(i);
    return p ? *static_cast<NameValuePair**>(p) : nullptr;
}

// ---------------------------------------------------------------------------

PreferenceStore::PreferenceStore() : scopes(static_cast<int>(sizeof(void*))), path("", SimpleString::reserve1024) {}

PreferenceStore::~PreferenceStore()
{
    deleteScopes();
}

void PreferenceStore::deleteScopes()
{
    for (int i = 0; i < scopes.count(); ++i)
        delete scopeAt(i);
    scopes.freeAll();
}

PreferenceScope* PreferenceStore::scopeAt(int i) const
{
    void* p = scopes.elementAt(i);
    return p ? *static_cast<PreferenceScope**>(p) : nullptr;
}

// The first scope of a name wins; load does not merge repeated ones. The store keeps ownership of
// the result, which dies with removeScope or a successful load.
PreferenceScope* PreferenceStore::findScope(const SimpleString& scope) const
{
    for (int i = 0; i < scopes.count(); ++i) {
        PreferenceScope* s = scopeAt(i);
        if (std::strcmp(s->name.text(), scope.text()) == 0)
            return s;
    }
    return nullptr;
}

bool PreferenceStore::load(const SimpleString& filePath)
{
    // Set before reading, so that a failed load, as when the file does not exist yet, still tells
    // save where to write.
    path.assign(filePath.text());
    ArchiveXmlDocument document(path);
    XmlElement top;
    if (!document.load(top))
        return false;
    XmlElement root;
    if (!top.nextChild(root))
        return false;
    if (std::strcmp(root.name.text(), kPreferenceRoot) != 0 && std::strcmp(root.name.text(), kPreferenceOldRoot) != 0)
        return false;

    // Until the scopes are handed over below, nothing else owns them: a return added in between
    // would have to delete them first.
    GrowableArray loaded(static_cast<int>(sizeof(void*)));
    XmlElement scopeElement;
    while (root.nextChild(scopeElement)) {
        if (std::strcmp(scopeElement.name.text(), "PROPERTIES_SCOPE") != 0)
            continue;
        PreferenceScope* scope = new PreferenceScope;
        scopeElement.getAttribute("NAME", scope->name, "");
        XmlElement pairElement;
        while (scopeElement.nextChild(pairElement)) {
            if (std::strcmp(pairElement.name.text(), "NVP") != 0)
                continue;
            SimpleString name(""), value("");
            if (!pairElement.getAttribute("NAME", name) || !pairElement.getAttribute("VALUE", value))
                continue;  // an incomplete pair is dropped
            NameValuePair* pair = new NameValuePair;
            pair->name.assign(name.text());
            pair->value.assign(value.text());
            scope->pairs.add(&pair);
        }
        loaded.add(&scope);
    }
    document.close();

    deleteScopes();
    for (int i = 0; i < loaded.count(); ++i)
        scopes.add(loaded.elementAt(i));
    return true;
}

bool PreferenceStore::get(const SimpleString& scope, const SimpleString& name, SimpleString& out,
                          const SimpleString* defaultValue) const
{
    if (PreferenceScope* s = findScope(scope)) {
        for (int i = 0; i < s->pairCount(); ++i) {
            NameValuePair* pair = s->pairAt(i);
            if (std::strcmp(pair->name.text(), name.text()) == 0) {
                out.assign(pair->value.text());
                return true;
            }
        }
    }
    if (!defaultValue)
        return false;
    out.assign(defaultValue->text());
    return true;
}

bool PreferenceStore::set(const SimpleString& scope, const SimpleString& name, const SimpleString& value)
{
    PreferenceScope* s = findScope(scope);
    if (!s) {
        s = new PreferenceScope;
        s->name.assign(scope.text());
        scopes.add(&s);
    }
    for (int i = 0; i < s->pairCount(); ++i) {
        NameValuePair* pair = s->pairAt(i);
        if (std::strcmp(pair->name.text(), name.text()) == 0) {
            pair->value.assign(value.text());
            return true;
        }
    }
    NameValuePair* pair = new NameValuePair;
    pair->name.assign(name.text());
    pair->value.assign(value.text());
    s->pairs.add(&pair);
    return true;
}

// Reports true even when the save fails; a caller that needs the outcome has to call save itself.
bool PreferenceStore::setAndSave(const SimpleString& scope, const SimpleString& name, const SimpleString& value,
                                 bool saveNow)
{
    set(scope, name, value);
    if (saveNow)
        save();
    return true;
}

// The caller opens the enclosing tag before this and closes it afterwards. The tag and attribute
// names must stay the ones load looks for.
void PreferenceStore::writeScopes(XmlElement& element) const
{
    element.endAttributes();
    for (int i = 0; i < scopes.count(); ++i) {
        PreferenceScope* s = scopeAt(i);
        element.openTag("PROPERTIES_SCOPE");
        element.writeAttribute("NAME", s->name.text());
        element.endAttributes();
        for (int j = 0; j < s->pairCount(); ++j) {
            NameValuePair* pair = s->pairAt(j);
            element.openTag("NVP");
            element.writeAttribute("NAME", pair->name.text());
            element.writeAttribute("VALUE", pair->value.text());
            element.endAttributes();
            element.closeTag("NVP");
        }
        element.closeTag("PROPERTIES_SCOPE");
    }
}

bool PreferenceStore::save()
{
    if (path.isEmpty())
        return false;
    SimpleString text;
    XmlDocument document(&text);
    XmlElement element;
    if (!document.beginWriting(element))
        return false;
    element.openTag(kPreferenceRoot);
    writeScopes(element);
    element.closeTag(kPreferenceRoot);
    document.close();
    return replaceFileAtomically(path.text(), text.text(), static_cast<size_t>(text.length()));
}

void PreferenceStore::removeScope(const SimpleString& scope)
{
    for (int i = 0; i < scopes.count(); ++i) {
        PreferenceScope* s = scopeAt(i);
        if (std::strcmp(s->name.text(), scope.text()) == 0) {
            // The slot goes before the object, so the list holds no dangling pointer. Later scopes
            // of the same name stay.
            scopes.removeAt(i);
            delete s;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The shared instance

namespace {

// Under the store mutex: the shared instance, created and loaded from the
// default file on first use.
PreferenceStore& sharedPreferenceStoreLocked(const SimpleString* path, bool reload)
{
    // The caller must hold the mutex. It is not recursive, so calling one of the static operations
    // from here would deadlock. path matters only when the store is new or reload is set.
    PreferenceStore*& store = sharedPreferenceStore();
    bool created = false;
    if (!store) {
        store = new PreferenceStore;
        created = true;
    }
    if (created || reload) {
        if (path) {
            // The result is not needed: without a readable file a new store simply starts empty,
            // with its path known.
            store->load(*path);
        } else {
            SimpleString folder;
            applicationSupportPath(folder, "Quillmont", 1);
            SimpleString file;
            joinPath(folder.text(), file, SimpleString("preferences.xml"));
            store->load(file);
        }
    }
    return *store;
}

} // namespace

bool PreferenceStore::initialize(const SimpleString* filePath)
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    sharedPreferenceStoreLocked(filePath, true);
    return true;
}

bool PreferenceStore::getValue(const SimpleString& scope, const SimpleString& name, SimpleString& out,
                               const SimpleString* defaultValue)
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    return sharedPreferenceStoreLocked(nullptr, false).get(scope, name, out, defaultValue);
}

bool PreferenceStore::setValue(const SimpleString& scope, const SimpleString& name, const SimpleString& value,
                               bool saveNow)
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    PreferenceStore& store = sharedPreferenceStoreLocked(nullptr, false);
    store.set(scope, name, value);
    if (saveNow)
        store.save();
    return true;
}

void PreferenceStore::flush()
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    if (PreferenceStore* store = sharedPreferenceStore())
        store->save();
}

// Changes the memory only; the file keeps the scope until the next save or flush. Without a shared
// store nothing happens.
void PreferenceStore::removeSharedScope(const SimpleString& scope)
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    if (PreferenceStore* store = sharedPreferenceStore())
        store->removeScope(scope);
}

// Gives 0 before the first use, as it does not load the store. The count can be outdated when
// scopeNameAt runs, since each call locks separately.
int PreferenceStore::scopeCount()
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    PreferenceStore* store = sharedPreferenceStore();
    return store ? store->scopes.count() : 0;
}

void PreferenceStore::scopeNameAt(int index, SimpleString& out)
{
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    PreferenceStore* store = sharedPreferenceStore();
    PreferenceScope* scope = store ? store->scopeAt(index) : nullptr;
    out.assign(scope ? scope->name.text() : "");
}

void PreferenceStore::releaseShared()
{
    // The pointer is cleared under the same lock as the delete, so the next user finds null and
    // creates a fresh store.
    std::lock_guard<std::mutex> guard(preferenceStoreMutex());
    delete sharedPreferenceStore();
    sharedPreferenceStore() = nullptr;
}

bool readPreferenceString(const char* scope, const char* name, SimpleString& out, const char* defaultValue)
{
    // Only a given default is passed on: for a missing name "1" yields true and out = "1", while
    // null yields false and leaves out alone.
    SimpleString fallback(defaultValue ? defaultValue : "");
    return PreferenceStore::getValue(SimpleString(scope ? scope : ""), SimpleString(name ? name : ""), out,
                                     defaultValue ? &fallback : nullptr);
}

bool writePreferenceString(const char* scope, const char* name, const char* value, bool saveNow)
{
    // A null value is stored as the empty text; it does not remove the pair.
    return PreferenceStore::setValue(SimpleString(scope ? scope : ""), SimpleString(name ? name : ""),
                                     SimpleString(value ? value : ""), saveNow);
}
