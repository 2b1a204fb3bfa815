#pragma once
// The attributes a sound library asks the browser's level columns to show, per
// context (a scope), kept in "Preferences.xml" in the library's folder under the
// keys "ATTR0", "ATTR1", ... in order.
class Index;
class SimpleString;
class StringList;

// The most keys one scope is read for.
constexpr int kMaxLevelAttributeKeys = 1000;

// Fills names from the library's file (an empty name, "All" and "All Quillmont"
// stand for the factory library); true when a list was found there or through the
// fallbacks ("Sharing" offers "Author", "Type", "Genre"; other libraries ask the core
// library once). The list is cleared only when the library's file was read.
bool loadLevelAttributes(Index* index, const SimpleString& libraryName, const SimpleString& scope,
                         StringList& names);
// Replaces the scope's list in the library's file; nothing without a library folder.
void saveLevelAttributes(Index* index, const SimpleString& libraryName, const SimpleString& scope,
                         const StringList& names);

// The names of one scope of a preference file's text, as loadLevelAttributes reads
// them (for the fuzz target and the tests): true when the text loaded.
bool readLevelAttributesFile(const SimpleString& filePath, const SimpleString& scope, StringList& names);
