#pragma once
// SampleLibrary: the in-memory image of one sound-library folder. Its name is
// the last component of its path; each kind of object lives in a class
// folder of the library (<path>/<class name>s):
//
//   InstrumentMultisamples/<name>.zmap          zone maps (sub-folders too)
//   SampledInstruments/<name>/SampledInstrument.xml  with its bundle folders
//   DrumKits/<name>.xml, DrumKitModules/<name>.xml, DrumKitKeymaps/<name>.xml
//   DrumKitSessions/<session>/DrumKitSession.xml
//   DrumKitSessions/<session>/<piece>/DrumKitSessionPiece.xml  with its bundles
//
// The library lists the objects read so far (the database reads more on
// demand), adds, removes (leaving backups of removed kit, module, keymap and
// zone-map files), finds and saves them, knows which object contains which,
// and builds kits and instruments out of existing material.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class ADrumKitModule;
class BDrumKit;
class DrumKitKeymap;
class DrumKitModuleWithNames;
class DrumKitSession;
class DrumKitSessionPiece;
class DrumKitSessionPieceWithNames;
class InstrumentMultisample;
class LayerHitStack;
class LibraryIndex;
class LibraryItemRef;
class SampleWaveform;
class SampledInstrument;
class SoundGroup;

class SampleLibrary : public SampleDbObject {
public:
    explicit SampleLibrary(const char* libraryPath = nullptr, int readOnlyFlag = 0);
    ~SampleLibrary() override;

    // <SampleLibrary Version="4">
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "SampleLibrary"; }
    SampleDbObject* createEmpty() const override { return new SampleLibrary(); }
    // The library flag, or any kit, module, session piece, keymap, instrument
    // multisample or zone that reports a change.
    int isModified() const override;
    void clearModified();

    // The path, and the name as its last component.
    void setPath(const char* libraryPath);
    void copyVersion(const SampleLibrary& other) { version = other.version; }
    // <path>/<className>s
    void classFolder(const char* className, SimpleString& out) const;

    // Reads the folder: 0 done, 1 the path does not exist, 2 it is no folder.
    // Fully in memory every zone map and sampled instrument is read too (else
    // they are read on demand); keymaps, modules and sessions always, kits
    // only fully in memory.
    int open(int fullyInMemory, const char* newPath = nullptr);
    // Writes the library (only the modified objects with onlyModified);
    // nothing for a read-only library. 1 when its folder cannot be made.
    int save(const char* newPath = nullptr, int onlyModified = 0);
    void saveInstrumentMultisample(InstrumentMultisample* instrument);
    void saveDrumKit(BDrumKit* kit);
    void saveDrumKitModule(ADrumKitModule* module);
    void saveDrumKitKeymap(DrumKitKeymap* keymap);
    // A kit into its class folder, an instrument multisample to its zone map.
    void saveSoundSource(SampleDbObject* source);
    // Renames the folder within its parent; true when done.
    bool rename(const char* newName);

    // Gives an instrument without folder the library's "SampledInstrument"
    // class folder, marks the library changed and appends the instrument
    // unless one of that name exists; 1 when added (the caller keeps a
    // refused one).
    int addSampledInstrument(SampledInstrument* instrument);
    // Appends unless the name exists (1 when added; the caller keeps a refused
    // object). With updateIndex an added object's entry goes into the
    // library's index when it has one.
    int addInstrumentMultisample(InstrumentMultisample* instrument, int updateIndex);
    int addDrumKit(BDrumKit* kit, int updateIndex);
    int addDrumKitModule(ADrumKitModule* module);
    int addDrumKitKeymap(DrumKitKeymap* keymap);
    int addDrumKitSession(DrumKitSession* session);

    // Index entry removed, file moved to "<file>Backup", object deleted.
    void removeInstrumentMultisample(InstrumentMultisample* instrument);
    void removeDrumKit(BDrumKit* kit);
    // File moved to its backup, object deleted.
    void removeDrumKitModule(ADrumKitModule* module);
    void removeDrumKitKeymap(DrumKitKeymap* keymap);
    // Object deleted; no file is touched.
    void removeSampledInstrument(SampledInstrument* instrument);
    void removeDrumKitSession(DrumKitSession* session);
    // Takes the object from the source library (which keeps a backup of its
    // file) when it can be added here; 1 when moved.
    int moveDrumKit(BDrumKit* kit, SampleLibrary* source);
    int moveDrumKitModule(ADrumKitModule* module, SampleLibrary* source);

    // First object of that exact name, else null.
    SampledInstrument* findSampledInstrument(const char* instrumentName) const;
    InstrumentMultisample* findInstrumentMultisample(const char* instrumentName) const;
    BDrumKit* findDrumKit(const char* kitName) const;
    DrumKitSession* findDrumKitSession(const char* sessionName) const;
    ADrumKitModule* findDrumKitModule(const char* moduleName) const;
    DrumKitKeymap* findDrumKitKeymap(const char* keymapName) const;

    // The n-th kit (module, piece over all sessions) among those that match
    // the filter words (SimpleString::containsWords; an empty filter matches
    // all) and, for modules and pieces, the module kind (-1 any).
    BDrumKit* getDrumKit(int index, const char* filter) const;
    ADrumKitModule* getDrumKitModule(int index, int moduleKind, const char* filter) const;
    DrumKitSessionPiece* getSessionPiece(int index, int moduleKind, const char* filter) const;
    int countDrumKits(const char* filter) const;
    int countDrumKitModules(int moduleKind, const char* filter) const;
    int countSessionPieces(int moduleKind, const char* filter) const;

    int getSampledInstrumentCount() const { return sampledInstruments.count(); }
    SampledInstrument* getSampledInstrument(int index) const;
    int getDrumKitSessionCount() const { return drumKitSessions.count(); }
    DrumKitSession* getDrumKitSession(int index) const;
    int getDrumKitCount() const { return drumKits.count(); }
    BDrumKit* getDrumKitAt(int index) const;
    int getInstrumentMultisampleCount() const { return instrumentMultisamples.count(); }
    InstrumentMultisample* getInstrumentMultisample(int index) const;
    int getDrumKitKeymapCount() const { return drumKitKeymaps.count(); }
    DrumKitKeymap* getDrumKitKeymap(int index) const;
    int getDrumKitModuleCount() const { return drumKitModules.count(); }
    ADrumKitModule* getDrumKitModuleAt(int index) const;

    // The object holding the given one in this library, else null. A layer
    // hit stack answers itself (its velocity layers and waveforms answer it
    // and their layer); identity is by address.
    SampleDbObject* findOwner(const SampleDbObject* object) const;
    // Name, library name, the object's folder when it keeps one, and the tags
    // of its attribute text.
    void makeItemRef(const SampleDbObject* object, LibraryItemRef& ref) const;
    // New references (the caller owns them); null when an argument is missing
    // or the module is not in this library.
    DrumKitSessionPieceWithNames* makePieceEntry(DrumKitSessionPiece* piece, DrumKitSession* session) const;
    DrumKitModuleWithNames* makeModuleEntry(ADrumKitModule* module) const;

    // A kit named after the session with one module per piece type ("Toms-"
    // and "Cymbals-" modules take up to four pieces each); null for a session
    // of another library or without pieces.
    BDrumKit* buildKitFromSession(DrumKitSession* session);
    // One zone per hit bundle of the instrument (spread over the keys when it
    // is pitched), linked at once.
    InstrumentMultisample* buildInstrumentFromSampledInstrument(SampledInstrument* instrument);
    // One zone per bundle of every piece, on keys from 36 up.
    InstrumentMultisample* buildInstrumentFromSession(DrumKitSession* session);
    // Adds the sample file to the instrument (the library's unnamed one when
    // none is given, made when missing); the new waveform or null.
    SampleWaveform* insertSampleIntoInstrument(InstrumentMultisample* instrument, int key, int velocity,
                                               const char* path, int replaceFlag);
    void findAndSaveAuditionWaveforms() {}

    SimpleString path;
    int32_t readOnly = 0;
    int32_t version = 9999;
    SampleDbObjectList sampledInstruments;
    SampleDbObjectList drumKitSessions;
    SampleDbObjectList drumKits;
    SampleDbObjectList instrumentMultisamples;
    SampleDbObjectList drumKitKeymaps;
    SampleDbObjectList drumKitModules;
    LibraryIndex* instrumentIndex = nullptr;   // not owned
    LibraryIndex* kitIndex = nullptr;          // not owned

private:
    // Moves the object's file (in the class folder, or the zone map where
    // saving writes it) to its backup.
    void backUpObjectFile(const SampleDbObject* object, const char* className) const;
    // Appends unless the name exists; gives an object without folder the
    // class folder (when a class is named) and stores its index entry.
    int addWithIndex(SampleDbObjectList& list, SampleDbObject* object, const char* className, LibraryIndex* index,
                     int updateIndex);
    void removeWithBackup(SampleDbObjectList& list, SampleDbObject* object, const char* className,
                          LibraryIndex* index);
    void zoneMapFolder(const InstrumentMultisample* instrument, SimpleString& out) const;
    void readSessions(int fullyInMemory);
};

// Copies the first waveform of the stack's middle velocity layer into out;
// prints an error line and changes nothing when there is none.
void findAndSaveAuditionWaveforms(const LayerHitStack* stack, SampleWaveform& out);
