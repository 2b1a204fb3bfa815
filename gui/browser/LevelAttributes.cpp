/*
 * Reads and writes the ordered attribute names that one scope holds in a library's preference
 * file. Loading maps the library name to a folder through the index, reads the numbered keys, and
 * falls back to a fixed list or to the core library when no names come out. Saving loads the same
 * file, replaces the one scope and writes the whole store back through a temporary file, so the
 * other scopes that were loaded stay in it.
 */
#include "LevelAttributes.h"

#include "ArchiveXmlDocument.h"
#include "Index.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kPreferencesFile = "Preferences.xml";

void keyName(int number, SimpleString& out)
{
    // Sixteen bytes just hold the longest key: 4 letters, up to 11 characters for an int and the
    // ending zero.
    char key[16];
    std::snprintf(key, sizeof key, "ATTR%d", number);
    out.assign(key);
}

// The library's folder, or false when the index knows no folder for it.
bool libraryFolder(Index* index, const SimpleString& libraryName, SimpleString& folder)
{
    if (!index)
        return false;
    // The lookup's own answer is not used; the folder's length decides, so old text must be
    // cleared first. An empty folder or a lone "/" counts as unknown.
    folder.assign("");
    index->findLibrary(libraryName, &folder, nullptr);
    return folder.length() > 1;
}

void preferencesPath(const SimpleString& folder, SimpleString& out)
{
    out.assign(folder.text());
    if (!out.endsWith("/"))
        out.append("/");
    out.append(kPreferencesFile);
}

bool loadOnce(Index* index, const SimpleString& libraryName, const SimpleString& scope, StringList& names,
              int depth)
{
    SimpleString library(libraryName.text());
    if (library.isEmpty() || library.compareNoCase("All") == 0 || library.compareNoCase("All Quillmont") == 0)
        library.assign(factoryLibraryName().text());

    SimpleString folder;
    if (libraryFolder(index, library, folder)) {
        SimpleString path;
        preferencesPath(folder, path);
        StringList read;
        if (readLevelAttributesFile(path, scope, read)) {
            names.clear();
            names.appendAll(read, 1);
            // A file that was read but lists nothing for the scope has already cleared names, and
            // the search goes on to the fallbacks.
            if (names.count() > 0)
                return true;
        }
    }
    if (library.compare("Sharing") == 0) {
        names.addCString("Author");
        names.addCString("Type");
        names.addCString("Genre");
        return true;
    }
    // Depth ends the recursion: the first call has 0, the core library's call has 1 and may not
    // ask again.
    if (library.compareNoCase(&coreLibraryName()) == 0 || depth > 0)
        return false;
    return loadOnce(index, coreLibraryName(), scope, names, depth + 1);
}

// Writes the store as a document with its ISO-8859-1 declaration, so that readers
// other than ours take the bytes above 127 as Latin-1 (the preference store's own
// save leaves the declaration out). The file is replaced only once the new one is
// complete.
bool writeDeclaredFile(const PreferenceStore& file, const SimpleString& path)
{
    SimpleString temporary(path.text());
    // The process id keeps two processes from writing the same temporary file, and staying in the
    // target's folder lets the rename replace it in one step.
    temporary.appendFormat(".%d.tmp", int(::getpid()));
    {
        ArchiveXmlDocument document(temporary);
        XmlElement element;
        if (!document.beginWriting(element))
            return false;
        element.openTag("QuillmontPreferences");
        file.writeScopes(element);
        element.closeTag("QuillmontPreferences");
        if (!document.close()) {
            std::remove(temporary.text());
            return false;
        }
    }
    if (std::rename(temporary.text(), path.text()) != 0) {
        std::remove(temporary.text());
        return false;
    }
    return true;
}

} // namespace

bool readLevelAttributesFile(const SimpleString& filePath, const SimpleString& scope, StringList& names)
{
    PreferenceStore file;
    if (!file.load(filePath))
        return false;
    SimpleString key;
    SimpleString value;
    for (int number = 0; number < kMaxLevelAttributeKeys; ++number) {
        keyName(number, key);
        // The first missing key ends the list: with ATTR0, ATTR1 and ATTR3 present, only two names
        // are read.
        if (!file.get(scope, key, value, nullptr))
            break;
        names.addCopy(value);
    }
    return true;
}

bool loadLevelAttributes(Index* index, const SimpleString& libraryName, const SimpleString& scope,
                         StringList& names)
{
    return loadOnce(index, libraryName, scope, names, 0);
}

void saveLevelAttributes(Index* index, const SimpleString& libraryName, const SimpleString& scope,
                         const StringList& names)
{
    SimpleString folder;
    if (!libraryFolder(index, libraryName, folder))
        return;
    SimpleString path;
    preferencesPath(folder, path);
    PreferenceStore file;
    // A missing file keeps the path, and the save creates it.
    file.load(path);
    // Without this a shorter list would keep old keys: saving 3 names over 5 would leave ATTR3 and
    // ATTR4 to be read as its tail.
    file.removeScope(scope);
    SimpleString key;
    for (int number = 0; number < names.count(); ++number) {
        keyName(number, key);
        file.set(scope, key, SimpleString(names.textAt(number)));
    }
    writeDeclaredFile(file, path);
}
