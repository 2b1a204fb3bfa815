#pragma once
// GrooveLibraryList: where the groove libraries lie and in which order they
// are shown. Four groups of library folders, each ordered by its order file
// ("order.txt"; "devorder.txt" for the EXP group) or, without one, by the
// folder listing. The line "Kit Module Categories:" of an order file splits a
// group's names from its kit-module names; a line beginning with '-' is a
// separator and stays an entry.
//
// The standard list also makes the process-wide library lists, and deletes
// every library with itself.
#include "SimpleString.h"
#include "StringList.h"

#include <vector>

class GrooveLibrary;
class Loop;
class LoopSuite;

class GrooveLibraryList {
public:
    // The four standard groups.
    explicit GrooveLibraryList(const char* root);
    // One group per folder name and title (no process-wide lists made).
    GrooveLibraryList(const char* root, const StringList& folderNames, const StringList& titles);
    virtual ~GrooveLibraryList();

    GrooveLibraryList(const GrooveLibraryList&) = delete;
    GrooveLibraryList& operator=(const GrooveLibraryList&) = delete;

    void addGroup(const char* folderName, const char* title);

    int getLibraryCount() const { return libraryPaths.count(); }
    GrooveLibrary* getLibraryAt(int index) const;
    int findLibraryIndex(const char* libraryName) const;
    void listLibraryNames(StringList& names) const;
    void getGroup(int index, SimpleString& title, StringList& names) const;
    void getKitModuleGroup(int index, SimpleString& title, StringList& names) const;
    // Creates a library folder (kind 0 in "Core Library", 1 in "User
    // Favorites", 2 in the user libraries beside the root) and lists its
    // path. 1 when the folder exists afterwards.
    int addLibraryFolder(const char* libraryName, int kind);
    LoopSuite* findSuite(const char* libraryName, const char* suiteName) const;
    Loop* findLoop(const char* libraryName, const char* suiteName, const char* loopName) const;
    void setHandOver(const char* libraryName, const char* text);

    SimpleString rootPath;
    StringList libraryPaths;
    SimpleString handOverName;
    SimpleString handOverText;

    // The eleven built-in EXP library folder names, tried in this order.
    static const char* const kExpLibraryNames[11];

private:
    struct Group {
        SimpleString title;
        StringList names;
    };
    // Walks the entries into a group: names before the marker, kit-module
    // names after it; every entry's path joins libraryPaths.
    void fillGroup(const char* folder, const char* title, const StringList& entries);
    void entriesOf(const char* folder, StringList& entries, const char* orderFileName);
    void addExpGroup(const char* folder);
    void getPair(const std::vector<Group>& from, int index, SimpleString& title, StringList& names) const;

    std::vector<Group> groups;
    std::vector<Group> kitModuleGroups;
    bool ownsProcessLists = false;
};

// Reads an order file (folder/"order.txt" when fileName is null): appends the
// separators, the marker and the lines naming existing folders. 1 when the
// file could be opened.
int readOrderFile(const char* folder, StringList& names, const char* fileName);
