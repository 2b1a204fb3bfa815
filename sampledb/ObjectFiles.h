#pragma once
// Object files: one library object per XML file named after the object,
// lists of objects in folders named after their class (class "DrumKit" in
// the folder "DrumKits"), and folder trees of hit bundles. Paths see through
// packed-folder archives and link files.
//
// On disk:
//   <library>/<class name>s/<object name>.xml   one element named by the class
//   <group folder>/<bundle name>/HitBundle.xml  plus one <stack name>.xml per stack
class SampleDbObject;
class SampleDbObjectList;
class SimpleString;

// out = folder + "/" + name + ".xml", or "." + extension when one is given.
void objectFilePath(const char* folder, const char* name, const char* extension, SimpleString& out);

// Writes the object into its file and clears its modified flag. 0 (flag kept)
// when the file cannot be created or the write fails.
int saveObjectFile(const char* folder, const char* name, SampleDbObject* object, const char* extension);

// A new object read from the first top-level element named className (with
// the prototype's createEmpty), or null: missing file, no such element, or
// its reader failed. Classes that keep their folder get the file's folder.
// The object keeps the name "dummyName"; the callers name it.
SampleDbObject* loadObjectFile(const char* path, const char* className, const SampleDbObject& prototype);

// Empties the list (without deleting: the caller owns what it held), then
// appends one object per file of the folder (folder + "/" + className + "s"
// with useClassFolder; all files below it with recursive) whose extension is
// exactly `extension` ("xml" when none); each object is named after its file.
void loadObjectsFromFolder(SampleDbObjectList& list, const char* folder, const char* className,
                           const SampleDbObject& prototype, int useClassFolder, int recursive,
                           const char* extension);

// Writes the objects (all, or the one at index when index >= 0; only modified
// ones with onlyModified) into folder + "/" + className + "s" (made when
// missing; the folder itself without a class name), or with useOwnFolders
// into the folder an object remembers.
void saveObjects(const SampleDbObjectList& list, const char* folder, const char* className, int index,
                 int useOwnFolders, int onlyModified, const char* extension);

// Writes each object as <base>/<object name>/<its class name>.xml.
void saveObjectsInFolders(const SampleDbObjectList& list, const char* folder, const char* className,
                          int onlyModified);

// loadObjectFile, named after the folder holding the file (a class that keeps
// its folder remembers that folder's parent), appended to the list.
SampleDbObject* loadObjectFileAndAdd(SampleDbObjectList& list, const char* path, const char* className,
                                     const SampleDbObject& prototype);

// Loads every <className>.xml below the folder with loadObjectFileAndAdd.
// With a wanted folder name only the first file in a folder of that name is
// loaded, and returned; null otherwise.
SampleDbObject* loadObjectsFromFolderTree(SampleDbObjectList& list, const char* folder, const char* className,
                                          const SampleDbObject& prototype, int useClassFolder,
                                          const char* wantedFolderName);
