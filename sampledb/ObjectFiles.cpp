/*
 * Maps library objects to XML files and back. Saving runs through saveObjectFile, where an object
 * writes itself and its modified flag is cleared; the two list writers only choose the objects and
 * their folders. Reading runs through loadObjectFile, which makes an object from a prototype and
 * hands it over unnamed; the folder and tree loaders then name it from its path and append it to a
 * list. Objects that keep their folder get it from the path as well, so the path on disk is what
 * identifies a loaded object.
 */
#include "ObjectFiles.h"

#include "ArchiveXmlDocument.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"
#include "SimpleString.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// folder, or folder + "/" + className + "s" with useClassFolder.
void folderForClass(const char* folder, const char* className, int useClassFolder, SimpleString& out)
{
    out.assign(folder ? folder : "");
    if (useClassFolder && className) {
        SimpleString classFolder(className);
        classFolder.append("s");
        appendPathComponent(out, classFolder.text());
    }
}

// The base folder of the writers: created when a class name is given; false
// when it does not exist afterwards.
bool prepareTargetFolder(const char* folder, const char* className, SimpleString& out)
{
    // An empty class name counts as none here, since folderForClass alone would turn "" into a
    // folder called "s".
    folderForClass(folder, className, className && *className, out);
    if (className && *className && !pathExists(out.text()))
        makeFolder(out.text());
    // The disk is asked again instead of trusting makeFolder, so a folder that was there before
    // and one just made pass the same test.
    return pathExists(out.text()) != 0;
}

std::string parentOf(const char* path)
{
    // The unique_ptr deletes the text parentFolder hands over, so the characters are copied into
    // the returned string first; a path without a parent gives "".
    std::unique_ptr<SimpleString> parent(parentFolder(path));
    return parent ? parent->text() : "";
}

} // namespace

void objectFilePath(const char* folder, const char* name, const char* extension, SimpleString& out)
{
    out.assign(folder ? folder : "");
    SimpleString file(name ? name : "");
    file.append(".");
    // The dot is added here, so callers pass the bare extension: name "Rock" with "zmap" gives
    // "Rock.zmap", with null or "" it gives "Rock.xml".
    file.append(extension && *extension ? extension : "xml");
    appendPathComponent(out, file.text());
}

int saveObjectFile(const char* folder, const char* name, SampleDbObject* object, const char* extension)
{
    if (!object)
        return 0;
    SimpleString path;
    objectFilePath(folder, name, extension, path);
    ArchiveXmlDocument document(path);
    XmlElement root;
    if (!document.beginWriting(root))
        return 0;
    object->writeXml(root);
    if (!document.close())
        return 0;
    // Cleared only after close succeeded: an object whose write failed stays modified and is taken
    // again by the next save of modified objects.
    object->modified = 0;
    return 1;
}

SampleDbObject* loadObjectFile(const char* path, const char* className, const SampleDbObject& prototype)
{
    if (!path || !className || !pathExists(path))
        return nullptr;
    // The braces matter: with parentheses this line would declare a function taking a SimpleString
    // instead of opening a document.
    ArchiveXmlDocument document{SimpleString(path)};
    XmlElement top;
    if (!document.load(top))
        return nullptr;
    XmlElement child;
    // Tells a match from running out of children; other top-level elements in front of the wanted
    // one are skipped.
    bool found = false;
    while (top.nextChild(child)) {
        if (std::strcmp(child.name.text(), className) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return nullptr;
    // The prototype decides the concrete type, so this function needs no knowledge of the classes.
    // Until it is returned the object belongs to this function, which is why a failed read deletes
    // it.
    SampleDbObject* object = prototype.createEmpty();
    if (!object)
        return nullptr;
    if (!object->readXml(child)) {
        delete object;
        return nullptr;
    }
    if (object->keepsOwnFolder())
        object->folder.assign(parentOf(path).c_str());
    return object;
}

void loadObjectsFromFolder(SampleDbObjectList& list, const char* folder, const char* className,
                           const SampleDbObject& prototype, int useClassFolder, int recursive,
                           const char* extension)
{
    // Cleared before the folder check, so a missing folder leaves an empty list and not the old
    // content.
    list.clear();
    SimpleString readFolder;
    folderForClass(folder, className, useClassFolder, readFolder);
    if (!pathExists(readFolder.text()))
        return;
    StringList entries;
    // The loop below needs full paths. The recursive listing is used as it comes, while listFolder
    // gives names that still have to be joined to the folder.
    if (recursive) {
        listFilesRecursively(readFolder.text(), entries, 0);
    } else {
        StringList names;
        listFolder(readFolder.text(), names, 0);
        for (int i = 0; i < names.count(); ++i) {
            SimpleString entry(readFolder);
            appendPathComponent(entry, names.textAt(i));
            entries.addCopy(entry);
        }
    }
    const char* wanted = extension && *extension ? extension : "xml";
    for (int i = 0; i < entries.count(); ++i) {
        const char* entry = entries.textAt(i);
        const char* entryExtension = pathExtension(entry);
        // The comparison is case-sensitive, so an extension reported as "XML" does not match
        // "xml". An entry without an extension is passed over too.
        if (!entryExtension || std::strcmp(entryExtension, wanted) != 0)
            continue;
        SampleDbObject* object = loadObjectFile(entry, className, prototype);
        // One unreadable file costs only its own object; the rest of the folder is still loaded.
        if (!object)
            continue;
        std::unique_ptr<SimpleString> stem(pathWithoutExtension(entry));
        object->setName(stem ? stem->text() : "");
        if (object->keepsOwnFolder())
            object->folder.assign(parentOf(entry).c_str());
        list.addObject(object, 0);
    }
}

void saveObjects(const SampleDbObjectList& list, const char* folder, const char* className, int index,
                 int useOwnFolders, int onlyModified, const char* extension)
{
    if (list.count() == 0)
        return;
    SimpleString target;
    // The class folder has to exist even when the objects go to folders of their own; without it
    // nothing is written.
    if (!prepareTargetFolder(folder, className, target))
        return;
    for (int i = 0; i < list.count(); ++i) {
        if (index >= 0 && i != index)
            continue;
        SampleDbObject* object = list.getAt(i);
        // Also applies to a single index: with onlyModified, an unchanged object at that index is
        // not written.
        if (!object || (onlyModified && !object->modified))
            continue;
        const char* destination = target.text();
        // A remembered folder of zero or one character does not count, and the object goes to the
        // class folder.
        if (useOwnFolders && object->keepsOwnFolder() && object->folder.length() > 1)
            destination = object->folder.text();
        saveObjectFile(destination, object->name.text(), object, extension);
    }
}

void saveObjectsInFolders(const SampleDbObjectList& list, const char* folder, const char* className,
                          int onlyModified)
{
    if (list.count() == 0)
        return;
    SimpleString base;
    if (!prepareTargetFolder(folder, className, base))
        return;
    for (int i = 0; i < list.count(); ++i) {
        SampleDbObject* object = list.getAt(i);
        if (!object || (onlyModified && !object->modified))
            continue;
        SimpleString objectFolder(base);
        appendPathComponent(objectFolder, object->name.text());
        if (!pathExists(objectFolder.text()))
            makeFolder(objectFolder.text());
        // The file is named by the object's own className(); the className parameter only chose
        // the base folder.
        saveObjectFile(objectFolder.text(), object->className(), object, nullptr);
    }
}

SampleDbObject* loadObjectFileAndAdd(SampleDbObjectList& list, const char* path, const char* className,
                                     const SampleDbObject& prototype)
{
    SampleDbObject* object = loadObjectFile(path, className, prototype);
    if (!object)
        return nullptr;
    // For "/lib/Piano/SampledInstrument.xml" the holder is "/lib/Piano", the name becomes "Piano"
    // and the folder "/lib". This replaces the folder set by loadObjectFile, "/lib/Piano", so that
    // folder plus name leads back to the holder.
    std::string holder = parentOf(path);
    std::unique_ptr<SimpleString> holderName(lastPathComponent(holder.c_str()));
    object->setName(holderName ? holderName->text() : "");
    if (object->keepsOwnFolder())
        object->folder.assign(parentOf(holder.c_str()).c_str());
    list.addObject(object, 0);
    return object;
}

SampleDbObject* loadObjectsFromFolderTree(SampleDbObjectList& list, const char* folder, const char* className,
                                          const SampleDbObject& prototype, int useClassFolder,
                                          const char* wantedFolderName)
{
    if (!className)
        return nullptr;
    SimpleString searchFolder;
    folderForClass(folder, className, useClassFolder, searchFolder);
    StringList files;
    listFilesRecursively(searchFolder.text(), files, 0);
    SimpleString fileName(className);
    fileName.append(".xml");
    for (int i = 0; i < files.count(); ++i) {
        const char* path = files.textAt(i);
        std::unique_ptr<SimpleString> last(lastPathComponent(path));
        if (!last || std::strcmp(last->text(), fileName.text()) != 0)
            continue;
        if (wantedFolderName) {
            std::string holder = parentOf(path);
            std::unique_ptr<SimpleString> holderName(lastPathComponent(holder.c_str()));
            if (!holderName || std::strcmp(holderName->text(), wantedFolderName) != 0)
                continue;
            // The first file in a folder of that name ends the search, even when it cannot be read
            // and the answer is null.
            return loadObjectFileAndAdd(list, path, className, prototype);
        }
        loadObjectFileAndAdd(list, path, className, prototype);
    }
    return nullptr;
}
