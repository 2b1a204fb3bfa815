#pragma once
// GrooveLibrary: one groove-library folder; each sub-folder is a loop suite,
// read on first request and kept. All libraries of the process live in one
// process-wide list (made by the standard GrooveLibraryList) under one
// mutex, so every user of a library shares the same object. Each library
// guards its loaded suites with a mutex of its own; the two are never taken
// the other way round (process-wide first, library second).
#include "PointerArray.h"
#include "SimpleString.h"

#include <mutex>

class GrooveLibraryList;
class LoopSuite;
class MemoryAudioFile;
class StringList;

// An object that uses groove libraries: asked, when released suites are
// flushed, which libraries it still uses (their released suites then wait).
class GrooveLibraryListener {
public:
    virtual ~GrooveLibraryListener() = default;
    virtual void collectLibraries(PointerArray& libraries) = 0;
};

class GrooveLibrary {
public:
    explicit GrooveLibrary(const char* folderPath);
    virtual ~GrooveLibrary();

    GrooveLibrary(const GrooveLibrary&) = delete;
    GrooveLibrary& operator=(const GrooveLibrary&) = delete;

    void getPath(SimpleString& out) const { out.assign(path.text()); }
    void getName(SimpleString& out) const;
    // The library's folder name (the last component of its path), which is its name.
    void folderName(SimpleString& out) const { getName(out); }

    int countSuiteFolders() const;
    // Copies up to *inOutCount names (sorted, letter case ignored) and answers
    // the full number.
    int listSuiteFolders(SimpleString* out, int* inOutCount) const;
    void listSuiteNames(StringList& names) const;

    // The suite of that name, read from its "data.xml" on first request; null
    // when the file is missing, unreadable or holds no LOOPSUITE.
    LoopSuite* getLoopSuite(const char* suiteName);
    LoopSuite* getSuiteAt(int index);
    int findSuiteIndex(const char* suiteName);
    int makeUniqueSuiteName(const char* base, SimpleString& out);

    int createSuite(const char* suiteName);
    int deleteSuite(LoopSuite* suite);
    // The name is cleaned first (and handed back cleaned).
    int renameSuite(LoopSuite* suite, SimpleString& newName);
    int copySuiteInto(LoopSuite* suite, const char* suiteName);
    // Deletes the suites taken out of the library.
    void flushReleasedSuites();
    long long getAudioMemorySize();
    void setStartSuiteName(const char* text) { startSuiteName.assign(text ? text : ""); }
    int releasedSuiteCount() const { return released.count(); }
    // Asks every suite to release its resources; true when one of them (or
    // one of its loops) still holds the file.
    bool releaseAndCheckAudio(const MemoryAudioFile* file);

    // The library of that name from the process-wide list, or a new one for
    // the list's paths whose last component is the name; null when none.
    static GrooveLibrary* findOrCreate(const GrooveLibraryList* list, const char* libraryName, int lock);

    float tempo = 120.0f;
    SimpleString path;
    SimpleString startSuiteName;

private:
    void buildNameCache();
    void forgetNameCache();
    bool isLoaded(const LoopSuite* suite);

    StringList* suiteNames = nullptr;
    PointerArray loaded;    // LoopSuite*, owned
    PointerArray released;  // LoopSuite*, owned until flushed
    std::mutex mutex;
};

// Made by the standard library list, gone with it.
void createGrooveLibraryLists();
// Deletes every library and both process-wide lists.
void destroyGrooveLibraries();
bool grooveLibraryListsExist();

long long totalGrooveAudioMemory();
// Deletes the file unless a suite is busy or any suite or loop still holds
// it. 1 when deleted.
int releaseGrooveAudioFile(MemoryAudioFile* file);
int anyLoopSuiteBusy();
int isGrooveLibraryOpen(const char* libraryName);
void addGrooveLibraryListener(GrooveLibraryListener* listener);
void removeGrooveLibraryListener(GrooveLibraryListener* listener);
void flushGrooveLibraries();
// Called when a view lets go of a library: under the library-list mutex, the suites
// released from libraries no listener still uses are deleted.
void releaseIdleGrooveLibraries();
