#pragma once
// The instrument as an Audio Unit music device: one object that is both a unit
// on our Audio Unit base and the product's VST plug-in. Every request of the
// unit's host is answered by the plug-in's operations, and every request the
// plug-in makes of its own host is answered here from the unit's side (time,
// gestures, automation, display updates).
//
// Threads: the host's main thread opens, initialises, cleans up, saves and
// restores; Render runs on its render thread; the MIDI calls come from one
// thread of the host's choice. MIDI reaches Render through a lock-free queue of
// event copies, so neither side waits and neither allocates.
#include "AUBase.h"
#include "AuComponent.h"
#include "AuIdleTimer.h"
#include "AuMidiQueue.h"
#include "VexoPlugin.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// What every unit of the process reports of its plug-in, read once from a probe
// plug-in made with the answer-0 host callback.
struct VstPluginDescription {
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    std::int32_t parameters = 0;
    std::int32_t programs = 0;
    std::int32_t uniqueId = 0;
    bool replacing = false;
    bool programChunks = false;
};

class CVST2AUPlugin : public MusicDeviceBase, public VexoPlugin {
public:
    static constexpr std::uint32_t kVersion = 0x20000;
    static constexpr AuParameterId kParameterCount = 512;
    // Writable, readable, global meta, high resolution.
    static constexpr std::uint32_t kParameterFlags = kAuParameterFlagIsWritable | kAuParameterFlagIsReadable |
                                                     kAuParameterFlagIsGlobalMeta |
                                                     kAuParameterFlagHighResolution;
    // Events one render period can hand over, and the bytes a SysEx event keeps.
    static constexpr std::uint32_t kEventCapacity = 500;
    static constexpr std::uint32_t kSysExBytes = 512;
    static constexpr std::int32_t kMaxOutputElements = 8;
    // The unit's own properties: the object's address for its view, and the
    // parent view to open the editor in.
    static constexpr AuPropertyId kPropertyPluginAddress = 64000;
    static constexpr AuPropertyId kPropertyOpenEditor = 64001;
    static constexpr const char* kViewFactoryClass = "Vexo_ViewFactory";
    static constexpr const char* kHostVendor = "Nolvad";
    static constexpr const char* kHostProduct = "VST2AU";

    explicit CVST2AUPlugin(AuComponentInstance instance);
    ~CVST2AUPlugin() override;

    // The process-wide description (made on first use).
    static const VstPluginDescription& description();
    // The host callback every VST side is made with: 0 to every request.
    static VstIntPtr answerZero(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float);

    // ---- the unit's operations
    std::uint32_t Version() override { return kVersion; }
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(std::uint32_t scope, AuElementIndex element) override;
    OSStatus GetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float* value) override;
    OSStatus SetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float value,
                          std::uint32_t bufferOffsetInFrames) override;
    OSStatus GetParameterList(std::uint32_t scope, AuParameterId* ids, std::uint32_t capacity,
                              std::uint32_t* outCount) override;
    OSStatus GetParameterInfo(std::uint32_t scope, AuParameterId id, AuParameterInfo* info) override;
    OSStatus NewFactoryPresetSet(const AuPreset& preset) override;
    OSStatus SaveState(AuStateDictionary* outState) override;
    OSStatus RestoreState(const AuStateDictionary* state) override;
    double GetLatency() override { return latency_; }
    double GetTailTime() override { return tailTime_; }
    bool StreamFormatWritable(std::uint32_t, AuElementIndex) override { return true; }
    std::uint32_t SupportedNumChannels(const AuChannelInfo** outInfo) override;
    bool CanScheduleParameters() const override { return false; }
    OSStatus ChangeStreamFormat(std::uint32_t scope, AuElementIndex element, const AuStreamFormat& oldFormat,
                                const AuStreamFormat& newFormat) override;
    OSStatus SetConnection(const AuConnection& connection) override;
    OSStatus HandleMidiEvent(std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                             std::uint32_t startFrame) override;
    OSStatus HandleSysEx(const std::uint8_t* data, std::uint32_t length) override;
    OSStatus StartNote(std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t, const AuNoteParams&) override
    {
        return kAuErrGeneric;
    }
    OSStatus StopNote(std::uint32_t, std::uint32_t, std::uint32_t) override { return kAuErrGeneric; }
    OSStatus PrepareInstrument(std::uint32_t) override { return kAuNoErr; }
    OSStatus ReleaseInstrument(std::uint32_t) override { return kAuNoErr; }
    OSStatus Render(std::uint32_t* ioFlags, const AuTimeStamp& timeStamp, std::uint32_t frames) override;

    OSStatus GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element, std::uint32_t* outSize,
                             bool* outWritable) override;
    OSStatus GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data) override;
    OSStatus SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, const void* data,
                         std::uint32_t size) override;

    // ---- the plug-in's requests to its host, answered from the unit's side
    VstIntPtr answerHostRequest(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                                float number);
    // The unit's listeners hear the value and the unit sets it (once).
    void setParameterAutomated(std::int32_t index, float value) override;
    void setProgram(std::int32_t program) override { selectProgram(program); }
    int isProcessLevelOffline() override { return offlineRender_.load(std::memory_order_relaxed) != 0 ? 1 : 0; }
    static std::int32_t hostCanDo(const char* text);
    // The time record of the last render, or null without a valid sample time.
    VstTimeInfo* timeRecord();
    bool isInputConnected(std::int32_t index) const;
    bool isOutputConnected(std::int32_t) const { return true; }

    // Logs the selection of a program; changes nothing.
    void selectProgram(std::int32_t program);

    bool isWrapperInitialized() const { return initialised_.load(std::memory_order_acquire); }
    double sampleRate() const { return sampleRate_; }
    // MIDI events dropped because the hand-over was full (any thread).
    std::uint64_t droppedEvents() const { return queue_.droppedCount(); }
    bool idleEnabled() const { return idleEnabled_.load(std::memory_order_relaxed); }
    bool hasIdleTimer() const { return idleTimer_ != nullptr; }
    float* outputPointer(int i) const { return outputs_ && i >= 0 && i < outputCount_ ? outputs_[i] : nullptr; }

protected:
    // The folder that holds the view bundle (the plug-in bundle's resources).
    virtual std::string viewBundleFolder();

private:
    static VstIntPtr routeHostRequest(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value,
                                      void* pointer, float number);
    void changeSampleRate(double rate);
    void notifyGesture(std::int32_t index, AuEventKind kind);
    void reportAutomation(std::int32_t index, float value);

    AuTimeStamp renderTimeStamp_;
    VstTimeInfo timeInfo_{};
    std::unique_ptr<AuIdleTimer> idleTimer_;
    std::unique_ptr<float*[]> inputs_;
    std::unique_ptr<float*[]> outputs_;
    std::unique_ptr<unsigned char[]> inputConnected_;
    std::int32_t inputCount_ = 0;
    std::int32_t outputCount_ = 0;
    double sampleRate_ = 44100.0;
    double latency_ = 0.0;
    double tailTime_ = 0.0;
    std::uint32_t bypass_ = 0;
    std::uint32_t renderQuality_ = 127;
    std::atomic<bool> idleEnabled_{true};
    AuMidiEventQueue queue_;
    VstEventBlock processing_;
    std::atomic<bool> initialised_{false};
    std::atomic<std::uint32_t> offlineRender_{0};
    std::string viewBundle_;
};

// The component entry: opens (selector kAuSelectOpen) and closes a unit for
// the component instance; other selectors go to the base's entry.
extern "C" OSStatus CVST2AUPluginEntry(std::int32_t selector, AuComponentInstance instance);
// The factory: an interface record whose Open makes the unit.
extern "C" AuPlugInInterface* CVST2AUPluginFactory();
