#pragma once
// The user's settings: named scopes of name/value texts kept in one XML file.
//
// One shared instance serves the whole process through the static operations
// (each holds the store mutex from start to end, file reading and writing
// included). Private instances (library folders keep their own) use the
// instance operations and take no lock.
//
// The file is the text of a text-mode XmlDocument, without header lines:
//     <QuillmontPreferences >
//      <PROPERTIES_SCOPE  NAME="General" >
//      <NVP  NAME="key"  VALUE="value" >
//      </NVP>
//      ...
// Files whose root is the older "TolvaneQDXProperties" load as well; a save
// always writes "QuillmontPreferences". Names compare case-sensitively.
#include "GrowableArray.h"
#include "SimpleString.h"

class XmlElement;

struct NameValuePair {
    SimpleString name;
    SimpleString value;
};

struct PreferenceScope {
    PreferenceScope();
    ~PreferenceScope();
    PreferenceScope(const PreferenceScope&) = delete;
    PreferenceScope& operator=(const PreferenceScope&) = delete;

    int pairCount() const { return pairs.count(); }
    NameValuePair* pairAt(int i) const;

    SimpleString name;
    GrowableArray pairs;  // NameValuePair*, in order of creation or of the file
};

class PreferenceStore {
public:
    PreferenceStore();
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // ---- any instance, no locking

    // Stores the path, then reads the file (through the file reader, so archive
    // entries and link files work). True when the root was accepted; the scopes
    // are then the file's. Otherwise the scopes stay as they were.
    bool load(const SimpleString& path);
    // Found: out = value, true. Else with a default: out = default, true. Else
    // false and out unchanged. Only the first scope of the name is searched.
    bool get(const SimpleString& scope, const SimpleString& name, SimpleString& out,
             const SimpleString* defaultValue) const;
    // Creates the scope and the pair at the end when missing, else replaces the
    // first pair's value. Always true.
    bool set(const SimpleString& scope, const SimpleString& name, const SimpleString& value);
    bool setAndSave(const SimpleString& scope, const SimpleString& name, const SimpleString& value, bool save);
    // Writes the file. The text goes to a temporary file in the same folder,
    // which replaces the old file only once it is complete, so a crash or a full
    // disk never loses the settings already saved. False (and the old file
    // untouched) when it cannot be written.
    bool save();
    void removeScope(const SimpleString& scope);
    // Writes ">\n" for the open element, then every scope with its pairs.
    void writeScopes(XmlElement& element) const;

    int scopeCountOfStore() const { return scopes.count(); }
    PreferenceScope* scopeAt(int i) const;
    const SimpleString& storePath() const { return path; }

    // ---- the shared instance (each under the store mutex)

    // Creates the shared instance when missing and loads it from path, or
    // without one from "preferences.xml" in the maker's folder. Always true.
    static bool initialize(const SimpleString* path);
    static bool getValue(const SimpleString& scope, const SimpleString& name, SimpleString& out,
                         const SimpleString* defaultValue);
    static bool setValue(const SimpleString& scope, const SimpleString& name, const SimpleString& value,
                         bool saveNow);
    static void flush();
    static void removeSharedScope(const SimpleString& scope);
    static int scopeCount();
    // The scope's name; the empty text outside the range.
    static void scopeNameAt(int index, SimpleString& out);
    // Deletes the shared instance (the process-exit step); the next use
    // creates it again.
    static void releaseShared();

private:
    PreferenceScope* findScope(const SimpleString& scope) const;
    void deleteScopes();

    GrowableArray scopes;  // PreferenceScope*
    SimpleString path;
};

bool readPreferenceString(const char* scope, const char* name, SimpleString& out, const char* defaultValue);
bool writePreferenceString(const char* scope, const char* name, const char* value, bool saveNow);
