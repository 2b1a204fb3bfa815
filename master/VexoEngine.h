#pragma once
// The product's part engine: the layered part engine with the product's
// identity and folders, its own parameter block, the patch document of a part
// (root "VexoPart"; the roots of the two sibling products are read too), the
// part's text for the host, patch files and arpeggiator presets, the part's
// MIDI filter (channel, event tags and the master's input mapper), the
// product's defaults and the values forced after every patch, and what the
// master's audio path asks of a part.
#include "LayeredPartEngine.h"
#include "ParamBlock.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AttributeList;
class PointerArray;
class Index;
class InputMapper;
class LibraryVersionList;
class PartHost;
class SampleDatabaseWithSpigots;
class SingleDataBackgroundLoadManager;
struct VstEvent;

// The product's block of a part: 2974 parameters from 0 without keys or
// names of their own (every parameter is named by the module that owns it).
// Its element in a patch is "VexoEngineParamBlock".
class VexoEngineParamBlock : public DefinedParamBlock {
public:
    static constexpr int kParameterCount = 2974;
    static constexpr const char* kElementName = "VexoEngineParamBlock";

    VexoEngineParamBlock();
    StringList* shortKeyList() override;
    StringList* displayNameList() override;
    void defineNames() override;
    ParamDefinitionTable* definitionTable() override;
    // Only makes sure the table exists; the block's values are written by
    // the modules that own them.
    void applyDefaults(ParamBlockEngine* engine) override;
    // Writing: an empty "VexoEngineParamBlock" element; reading: nothing.
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    // The one table of the process, made on first use.
    static ParamDefinitionTable& table();
};

class VexoEngine : public LayeredPartEngine {
public:
    static constexpr int kParameterCount = 2974;
    static constexpr const char* kRootName = "VexoPart";
    static constexpr const char* kSiblingRoots[2] = {"LumiverPart", "VarnetPart"};
    static constexpr const char* kEngineElement = "SynthEngine";
    static constexpr const char* kModuleElement = "SYNTHENG";
    static constexpr const char* kArpElement = "ARP";
    static constexpr const char* kArpPresetRoot = "Arp";
    // The part's drum keymap beside the modules: "MapEntry" children, written only
    // when it has entries; a state read takes at most kMaxKeymapEntries of them.
    static constexpr const char* kKeymapElement = "Keymap";
    static constexpr int kMaxKeymapEntries = 16384;
    static constexpr const char* kPatchPrefix = "prt_";
    // Load flag that lets a patch read the arpeggiator.
    static constexpr uint32_t kLoadArpeggiator = 1u << 1;
    // Event tag of a flourish's loop restart.
    static constexpr int kFlourishLoopTag = 53;

    // part: the part's number; firstParameter (the part's first index in the
    // master) is not kept. The database, part host, library index and loader
    // are the master's.
    VexoEngine(void* arg, int part, int firstParameter, SampleDatabaseWithSpigots* database, PartHost* host,
               Index* libraryIndex, int unused, SingleDataBackgroundLoadManager* loader);
    ~VexoEngine() override;

    // True for "VexoPart", "LumiverPart" and "VarnetPart".
    static bool isAcceptedRoot(const char* name);

    // ---- the product's identity and folders
    void getDataFolder(SimpleString& path) override;
    void getProductDataFolder(SimpleString& path);
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortName, SimpleString* folder,
                        SimpleString* nameAddition) override;
    bool listFactoryLibraries(LibraryVersionList& list, int mode) override;
    bool factoryPatchExists(const char* relativePath);
    // The current patch's folder with "/Multis/" turned into "/Patches/";
    // a patch path of fewer than 2 characters is first set to the user patch
    // folder (named, not created).
    void getCurrentPatchFolder(SimpleString& out);

    // ---- the part's MIDI filter (audio thread)
    int handleEvent(VstEvent* event, int lateness) override;
    // The mapper also gives the part's drum keymap its controller values.
    void setInputMapper(InputMapper* mapper) override;
    InputMapper* inputMapper() const { return mapper_.load(std::memory_order_acquire); }
    // The Stack gain of a note the part starts: 1 unless the input mapper
    // is in Stack mode (or in Live mode with the Stack used during Live);
    // then the mapper's gain for the note, or 0 when it refuses it.
    float startNote(int key, int velocity);
    int isReadingPatch() const { return partLoading_.load(std::memory_order_acquire); }
    // A MIDI program change: the product's factory programs are names
    // without patches, so the part keeps its patch and its sounding notes.
    void selectProgramByEvent(int program) override;

    // ---- the part's document, text and files
    int serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra) override;
    // The part's text: its length plus the closing zero. The text is the
    // engine's own and stays valid until this engine's next call.
    int getChunk(void** data, int isPreset) override;
    // Reads the first size bytes (up to a zero among them) as the part's
    // document; any root but the three accepted ones changes nothing.
    int setChunk(const void* data, int size, int isPreset) override;
    // 0 when the file was read, 1 when it cannot be read, 2 when its root is
    // none of the accepted ones (the part is left as it was).
    int loadPatchFile(const char* path, const char* library, uint32_t loadFlags) override;
    // The part's load mode: everything but the MIDI learns.
    uint32_t patchLoadFlags() override { return loadMode(); }
    // Stores "size" (the bytes of sample data the two layers use, "%.0f")
    // in the attribute list and answers it. With a shared list a sample
    // already in it is not counted again (and each counted one is added).
    double updateSizeAttribute(PointerArray* sharedSamples, AttributeList& attributes);
    // The multi's writer asks for the part's own patch attributes.
    double updateSizeAttribute(PointerArray* sharedSamples) override;
    // Saves the part as a patch: by reference to the current patch's folder,
    // name and "." + prefix + "brs", else to path. Given attributes replace
    // the part's. 1 when the whole file was written, 0 otherwise (an earlier
    // file is then left as it was).
    int savePatchFile(const char* path, const AttributeList* attributes, const char* prefix, int byReference);
    // The item-path resolver while a patch file loads: beside the file being
    // read, else through the library index.
    int setPatchPathFromName(const SimpleString& name, const SimpleString& library, SimpleString& path);
    int resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path) override;
    // Arpeggiator presets (root "Arp"): loading one outside a patch load
    // sets part parameter 1 to 1.0. 1 on success.
    int loadArpPreset(const char* path);
    int saveArpPreset(const char* path);
    // The arpeggiator's settings as in "ARP".
    void readWriteArpXml(XmlElement& xml, uint32_t flags, int writing);
    // The keymap element (none for an empty keymap); read from the element, or
    // emptied for none.
    void writeDrumKeymap(XmlElement& xml);
    void readDrumKeymap(XmlElement* element);

    // ---- defaults and clearing
    virtual void applyProductDefault(int index);
    // Stops the voices and background loads; with alsoSources empties slot
    // 0 of both layers; tells the database and resets the product block.
    void clearPart(int alsoSources);
    void allocateVoices() override;
    VexoEngineParamBlock& productBlock() { return *block_; }

    // ---- the master's audio path
    int renderPart(AudioBlockList& out, int frames, int firstOnPair, int* auxActive, int muted, float gain,
                   float pan) override;
    void setAuxSendLevels(const float* levels) override;
    float auxSendLevel(int k) const { return auxSends_[k & 3].load(std::memory_order_relaxed); }
    void setExpressionSwitch(int on) override;
    void markLatchedStop() override;
    void transportStarted(int restart, int latch) override;
    int latchedStopPending() const { return latchedStop_.load(std::memory_order_relaxed); }

protected:
    void prepareVoiceLevels(VoiceBase* voice, int key, int velocity) override;
    // The layered synth's patch content: "ARP" and "SYNTHENG" (or, in older
    // files, the modules right in the engine element).
    int serializeSynthElement(XmlElement& xml, uint32_t flags, int writing);
    // The module elements of the part, read from or written into element.
    virtual int readWriteModules(XmlElement& element, uint32_t flags, int writing);
    // Sets the places after the layer envelopes' release trims, which no
    // patch stores, to 1.0 (the hold trims before them are read as stored).
    void forcePatchValues();
    // The part's document written into writer (root "VexoPart").
    void writeDocument(XmlElement& writer);
    // Reads a parsed text or file whose first element is an accepted root;
    // false (nothing read) otherwise.
    bool readDocument(XmlElement& top);

private:
    std::unique_ptr<VexoEngineParamBlock> block_;
    std::atomic<int32_t> partLoading_{0};
    std::atomic<InputMapper*> mapper_{nullptr};
    std::atomic<float> auxSends_[4];
    std::atomic<int32_t> latchedStop_{0};
    SimpleString chunkText_;
    // The file and library of the patch file being read (empty otherwise).
    SimpleString loadingPath_;
    SimpleString loadingLibrary_;
};
