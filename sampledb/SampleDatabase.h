#pragma once
// SampleDatabase: every sound library of the system, and the sound sources in
// them by library and sound name. It finds sources in memory, reads them
// from disk on demand through the instrument index, links zones, kit module
// entries and module piece entries to their targets, loads the hit bundles a
// sound needs and unloads what no engine uses any more. Problems go out as
// messages to the first listener (database messages) or to the load's
// reporter (load messages).
//
// Threads: the listener mutex guards the listener list and every call into
// listeners. Everything else runs under the load mutex that
// SampleDatabaseWithSpigots takes around loads and releases; this class has
// no lock of its own for its libraries.
#include "SampleDatabaseListener.h"
#include "SampleDbObjectList.h"
#include "SimpleString.h"
#include "ThinRule.h"

#include <atomic>
#include <mutex>

class ADrumKitModule;
class BDrumKit;
class DrumKitKeymap;
class DrumKitSession;
class DrumKitSessionPiece;
class Index;
class InstrumentMultisample;
class MultisampleZone;
class SampleDbObject;
class SampleLibrary;
class SampledInstrument;
class SoundSourceObject;
class StringList;
class XmlElement;

// Lets loads report sound sources that the index or the disk lacks; the
// authoring tools switch it off while converting.
extern std::atomic<bool> reportMissingSoundSources;

// The mutex guarding the listeners of every database.
std::mutex& sampleDatabaseListenerMutex();

class SampleDatabase {
public:
    explicit SampleDatabase(int fullyInMemoryFlag);
    virtual ~SampleDatabase();
    SampleDatabase(const SampleDatabase&) = delete;
    SampleDatabase& operator=(const SampleDatabase&) = delete;

    // Reads the hit bundles of the sound's zones (of every piece of a kit's
    // modules); progress runs to `share` of the bar. 0 when cancelled.
    virtual int loadSoundSource(SoundSourceObject* sound, SampleLibrary* library, LoadReporter* reporter,
                                float share);
    virtual int loadKitModule(ADrumKitModule* module);
    virtual int loadSessionPiece(DrumKitSessionPiece* piece);
    virtual int loadZone(MultisampleZone* zone, InstrumentMultisample* instrument, SampleLibrary* library);
    // Unloads session pieces and removes sampled instruments and instrument
    // multisamples that no listener uses; kits and modules stay.
    virtual void unloadUnusedSounds();
    virtual void insertSample(const char* libraryName, InstrumentMultisample* instrument, int key, int velocity,
                              const char* path, int flag);

    void addListenerEntry(SampleDatabaseListener* listener);
    void removeListener(SampleDatabaseListener* listener);

    // The library of the folder, opened and added (the present one when a
    // library of that name exists already); null with a message on failure.
    SampleLibrary* addLibrary(const char* path, int resolve, StringList* messages, int readOnly);
    // One folder for addLibraries: the library found or added goes to
    // *libraryOut (when given); a request whose add flag is 0 is passed over.
    struct LibraryRequest {
        const char* path = nullptr;
        SampleLibrary** libraryOut = nullptr;
        int add = 0;
    };
    static constexpr int kMaxLibraryRequests = 8;
    // addLibrary (no resolve) for each flagged request, at most the first
    // eight; then one resolveReferences over everything with the list.
    void addLibraries(const LibraryRequest* requests, int count, StringList* messages);
    // Adds each sub-folder of the folder except skipName as a library.
    void scanLibraryFolder(const char* folder, const char* skipName);
    // The sub-folders of each root except "Factory", then those of its
    // "Factory" sub-folder; then resolves every reference.
    void discoverLibraries(const StringList& roots);
    void resolveReferences(StringList* messages);
    void resolveInstrumentZones(InstrumentMultisample* instrument, SampleLibrary* library, StringList* messages,
                                const char* referringName);
    void resolveKitModules(BDrumKit* kit, StringList* messages, const char* referringName);
    void resolveModulePieces(ADrumKitModule* module, StringList* messages, const char* referringName);
    void saveLibraries(int onlyModified);

    SampleLibrary* findLibrary(const char* libraryName) const;
    SampleLibrary* findLibraryOfInstrument(const char* instrumentName) const;
    // The owner the first library knows for the object, and that library.
    SampleDbObject* findOwnerInLibraries(const SampleDbObject* object, SampleLibrary** libraryOut) const;
    DrumKitKeymap* findDrumKitKeymap(const char* libraryName, const char* keymapName) const;
    // Exact name matches first; else (partial matches allowed) the first best
    // partial match with *partialOut set to 1.
    ADrumKitModule* findDrumKitModuleByName(const char* moduleName, const char* libraryName,
                                            int* partialOut) const;
    DrumKitSession* findDrumKitSession(const char* sessionName, const char* libraryName, int* partialOut) const;
    DrumKitSessionPiece* findSessionPiece(const char* pieceName, const char* sessionName,
                                          const char* libraryName, int* partialOut) const;
    // The sampled instrument a zone names, read from disk when needed.
    SampledInstrument* findOrLoadSampledInstrument(const char* instrumentName, const char* libraryName,
                                                   const char* instrumentFolder, SampleLibrary* instrumentLibrary);
    void loadSampledInstrumentSamples(SampledInstrument* instrument);

    Index* getInstrumentIndex();
    // The user's tag folder, the second folder of every library of the
    // instrument index built afterwards (none until set). Under the load mutex.
    void setUserTagsFolder(const char* path);
    Index* getKitIndex();
    void listInstrumentsOfLibrary(const char* libraryName, StringList& names);
    void addLibraryFolder(const char* path);

    // The instrument multisample of that name, read through the index and
    // loaded when not in memory. soundName is rewritten when the patch
    // element carries its own instrument.
    InstrumentMultisample* loadInstrumentMultisample(const char* libraryName, SimpleString& soundName,
                                                     LoadReporter* reporter, XmlElement* patchElement,
                                                     int roundRobinMode, int* foundOut);
    BDrumKit* loadDrumKit(const char* libraryName, const char* kitName, int roundRobinMode, int* foundOut);
    // The instrument a patch carries inside: "UnnamedInstrumentNotFromIM_DB_
    // <layer>_<slot>", one zone per bundle key. 1 when built.
    int buildInstrumentFromPatch(const char* libraryName, SimpleString& soundName, XmlElement* patchElement,
                                 LoadReporter* reporter, InstrumentMultisample** instrumentOut,
                                 SampleLibrary** libraryOut);

    // Every sound any listener uses, once each, added to the list.
    void collectSoundsInUse(PointerArray& sounds);
    // printf into 504 bytes (longer texts are cut) to the first listener.
    // The text also becomes the database's current message.
    void reportMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The current message: the text reportMessage sent last, whether or not
    // a listener took it. False, with out emptied, while there is none.
    bool getCurrentMessage(SimpleString& out) const;
    void findAndSaveAuditionWaveforms();

    // Getters over the libraries in order; null past the end.
    int getLibraryCount() const { return libraries.count(); }
    SampleLibrary* getLibrary(int index) const;
    InstrumentMultisample* getInstrumentMultisample(int index) const;
    int countInstrumentMultisamples() const;
    SampledInstrument* getSampledInstrument(int index) const;
    int countSampledInstruments() const;
    BDrumKit* getDrumKit(int index, const char* filter) const;
    int countDrumKits(const char* filter) const;
    ADrumKitModule* getDrumKitModule(int index, int moduleKind, const char* filter) const;
    int countDrumKitModules(int moduleKind, const char* filter) const;
    DrumKitSessionPiece* getSessionPiece(int index, int moduleKind, const char* filter) const;
    int countSessionPieces(int moduleKind, const char* filter) const;
    DrumKitSession* getDrumKitSession(int index) const;
    int countDrumKitSessions() const;
    DrumKitKeymap* getDrumKitKeymap(int index) const;
    int countDrumKitKeymaps() const;

    // The settings the main window keeps in the database: an integer setting, the
    // thinning rule the browsers offer for new sounds, and two counters the
    // diagnostics line of the settings page shows.
    struct Settings {
        std::int32_t integerSetting = 0;
        ThinRule thinRule{false};
        std::int32_t firstCounter = 0;
        std::int64_t secondCounter = 0;
    };
    Settings settings;

    PointerArray listeners;
    SampleDbObjectList libraries;
    int32_t allowPartialMatch = 1;
    int32_t fullyInMemory = 0;
    Index* instrumentIndex = nullptr;
    Index* kitIndex = nullptr;
    SimpleString userTagsFolder;

private:
    // Guarded by the listener mutex.
    SimpleString currentMessage_;
    bool hasCurrentMessage_ = false;

protected:
    // Sends a load message to the reporter's sink.
    static void reportToLoader(LoadReporter* reporter, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // The reporter's progress answer (0 without a reporter).
    static int progress(LoadReporter* reporter, SoundSourceObject* sound, float fraction);
    // The session holding the piece and the library holding that session.
    DrumKitSession* sessionOf(const DrumKitSessionPiece* piece, SampleLibrary** libraryOut) const;
    void loadPieceBundles(DrumKitSessionPiece* piece, DrumKitSession* session, SampleLibrary* library);
    // Marks the groups that the in-use sounds play (zones and kit pieces).
    static void markGroupsInUse(const PointerArray& sounds);
    // unloadUnusedSounds with `keep` counted as in use (a load that just
    // finished keeps what it hands back); null keeps nothing extra.
    void unloadUnusedSoundsKeeping(SoundSourceObject* keep);
};
