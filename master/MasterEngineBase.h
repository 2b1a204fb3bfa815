#pragma once
// The base of the master engine: what belongs to the multi as a whole rather
// than to one part. On top of the engine root (with the custom controls
// layer switched off) it holds the part count, the master effect rack and
// four aux racks (four slots each), the notice board, the controller map, the
// hardware synthesizer's MIDI port, the "DCEF" text and the flags of the
// global-preference sync, and gives the root's operations their master
// bodies. The concrete master renders and owns the part engines.
//
// Parameter space: 756 places. 86 .. 411 are the block's own (mixing 86 ..
// 371, global settings 372 .. 411), the racks follow at 413 (master rack),
// 482, 550, 618 and 686 (aux racks 1 to 4), 17 places per slot: the effect
// type, the active switch, the unit's parameters 0 to 14. Part p's parameter
// q is 756 + 2974 p + q.
#include "CustomControlsEngine.h"
#include "EffectsRack.h"
#include "ModControllerMap.h"
#include "NoticeBoard.h"
#include "SimpleString.h"

#include <cstdio>
#include <memory>

class EffectUnit;
class MasterEngineBaseParamBlock;
class MidiLearn;
class MidiPort;

class MasterEngineBase : public CustomControlsEngine, public NoticeBoard {
public:
    static constexpr int kLastParameter = 755;
    static constexpr int kParameterCount = kLastParameter + 1;
    static constexpr int kBlockBase = 86;
    static constexpr int kRackCount = 5;
    static constexpr int kRackFirst[kRackCount] = {413, 482, 550, 618, 686};
    static constexpr int kRackEnd[kRackCount] = {481, 549, 617, 685, 753};  // last index of each range
    static constexpr int kFirstGlobalSetting = 372;
    static constexpr int kLastGlobalSetting = 412;
    static constexpr int kPartParameterCount = 2974;
    static constexpr int kContentChangedParameter = 92;

    MasterEngineBase(int partCount, int lastParameter);
    ~MasterEngineBase() override;

    // ---- notices
    void postNotice(const char* text, int slot) { postText(text, slot); }
    void postValueNotice(void* value, int slot, int number) { postValue(value, slot, float(number)); }
    // The deferred notice is the board's pending message (setPendingMessage).

    // ---- the parts (the concrete master owns them)
    virtual RhEngine* getPartEngine(int i) = 0;
    int getPartCount() override { return partCount_; }
    // The value through the master's hooks for the part parameter's global
    // index; unfiltered when the engine is none of the parts.
    float filterPartParameterValue(int partParameter, RhEngine* part, float value);

    // ---- racks
    EffectsRack& rack(int r) { return *racks_[r]; }
    // The rack of an engine index, with the slot, the position in the slot
    // and the slot's unit (null for an empty slot or slot 4, which index 481
    // gives). Null outside the rack ranges.
    EffectsRack* findRackParameter(int index, int* slot = nullptr, int* position = nullptr,
                                   EffectUnit** unit = nullptr);
    void serializeEffectSlot(XmlElement& xml, int firstParameter, int writing, int keepFirstParameter) override;
    void serializeEffectRack(XmlElement& xml, int firstParameter, int writing, int keep) override;

    // ---- the block and parameters
    void attachMasterBlock(MasterEngineBaseParamBlock* block) { block_ = block; }
    MasterEngineBaseParamBlock* masterBlock() const { return block_; }
    // Global settings (372 .. 412) are passed over unless persist is set;
    // with it they are stored and written into the preference section
    // "RhEngine" (the file saved at once unless the preferences are being
    // read). A rack place also reaches its rack.
    float setParameter(int index, int source, int persist, float value) override;
    void getParameterName(int index, char* text) override;
    void applyParameterChange(int index, float value) override { (void)index; (void)value; }
    void setHostListener(HostListener* listener) override;
    void setSampleRate(float rate) override;
    void announceContentChange(int value) override;
    // The master query of the concrete master's interface.
    virtual int masterQuery() { return 0; }

    // ---- scale and hardware profile of the multi
    SimpleString scaleName;
    SimpleString hardwareProfile;
    // ---- hardware profiles (HardwareProfiles.cpp)
    // Applies the profile named by hardwareProfile: the folder below the
    // profiles folder holding the first "NAME.midiLrn" listed gives the
    // attributes (all empty when none is found, with a notice).
    virtual void applyHardwareProfile();
    // The data folder + "Settings Library/Presets/Factory/Hardware Profiles".
    void getHardwareProfilesFolder(SimpleString& path);
    // Reads the folder's "attrib.txt" (root "HWP", also inside a packed
    // archive) into the texts asked for (each may be null), a missing
    // attribute giving its default (prefix and url: left as they were). 1 when
    // read; 0 when the folder or file is missing or not XML (notice slot 1) or
    // the root is another element (no notice), the texts then untouched.
    int readHardwareProfileAttributes(const char* folder, SimpleString* prefix, SimpleString* url,
                                      SimpleString* nrpn, SimpleString* hiRes, SimpleString* outside,
                                      SimpleString* sysex, SimpleString* manufacturerIDcode,
                                      SimpleString* synthDeviceName);
    // Sets the learn table's controller-38 rule, high-resolution minimum and
    // outside flag, and opens or closes the hardware synthesizer's port. 0
    // only when the port was to be opened and did not open, else 1.
    int applyHardwareProfileAttributes(const char* nrpn, const char* hiRes, const char* outside, const char* sysex,
                                       const char* manufacturerIDcode, const char* synthDeviceName);
    // The lowest high-resolution coarse controller a "hiRes" text names; -1 for none.
    static int hiResCoarseMinimum(const char* text);
    // Leaves the loaded profile: the port closed, the controller-38 rule back
    // on, no high-resolution minimum and no profile name. Main thread.
    void unloadHardwareProfileSettings();

    // ---- controller map
    const char* getModControllerShortName(int entry) { return ModControllerMap::getLabel(entry); }
    void getModControllerName(int entry, SimpleString& text) { controllerMap_.getControllerName(entry, text); }
    void setModControllerEntry(int entry, const MidiLearn* learn) { controllerMap_.setEntry(entry, learn, 1); }
    ModControllerMap& controllerMap() { return controllerMap_; }
    void loadControllerMapPreferences() { controllerMap_.loadFromPreferences(); }

    // ---- the hardware synthesizer's port
    // Creates the port on first use and opens it for the synthesizer of the
    // two texts; 1 when it opened, 0 otherwise.
    int openHardwareSynthPort(const char* manufacturerCode, const char* deviceName);
    void closeHardwareSynthPort();
    MidiPort* hardwareSynthPort() const { return port_.get(); }

    // ---- global settings
    // Makes sure "Defaults" exists in the data folder; loads when asked to or
    // while a load runs, else saves when the preferences were loaded before.
    void syncGlobalSettings(int save);
    // Copies the stored settings between the parameters at block base b and
    // the preference section "RhEngine".
    void loadOrSaveGlobalSettings(int save, int b);
    int preferencesLoaded() const { return preferencesLoaded_; }
    int loadingPreferences() const { return loadingPreferences_; }
    SimpleString& dcefText() { return dcef_; }
    // "StreamPrimer" in samples and "StreamRead" in bytes.
    int streamPrimerSamples();
    int streamReadBytes();

    int readScaleScopePreference();
    void writeScaleScopePreference(int scope);
    void readScaleNamePreference(SimpleString& out);
    void writeScaleNamePreference(const char* name);
    int readTuningScopePreference();
    void writeTuningScopePreference(int scope);
    float readMasterTunePreference();
    void writeMasterTunePreference(float hertz);
    void setLoadMidiLearnEnabled(int flag);
    // True when "LoadNoMIDILearn" begins with '0'.
    bool readLoadMidiLearnPreference();
    int isGuiLinkEnabled() const { return guiLink_; }
    void setGuiLinkEnabled(int flag);
    // Reads "GUI_LinkEnabled" (on when "yes" in any case; missing: on).
    void loadGuiLinkPreference();

    // ---- diagnostics
    // "host=<process>\n", the thread pool's status line, then each part's
    // load state.
    void dumpStatus(FILE* file);

private:
    // The preference key of a global setting's engine index ("" for none).
    const char* globalSettingKey(int index);

    int partCount_;
    std::unique_ptr<EffectsRack> racks_[kRackCount];
    SimpleString dcef_;
    ModControllerMap controllerMap_;
    int preferencesLoaded_ = 0;
    int loadingPreferences_ = 0;
    int guiLink_ = 1;
    std::unique_ptr<MidiPort> port_;
    MasterEngineBaseParamBlock* block_ = nullptr;
};
