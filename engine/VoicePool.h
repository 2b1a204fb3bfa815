#pragma once
// The fixed pools of a part's voice objects. Every object a part will ever
// play is made when the pools are filled and kept for the engine's life:
// starting a note takes a free object, ending it hands the object back, so
// the audio thread never allocates a voice.
//
// A pool has 65 places, filled from the first one on. A place's flag is 0
// while its object is free and non-zero while it is taken (1 after
// construction, before an object is added). The pool owns its objects: each
// kind of pool deletes them through the destructor of their class.
//
// A part has five pools in this order: the composite pool (no objects of its
// own; releasing through it releases in the sample-voice and groove-player
// pools), the synthesis-voice pool, the sample-voice pool, the groove-player
// pool and a spare pool.
//
// Threads: emptied on the main thread while the engine does not render; a
// pool grows on the main thread while the audio thread may be using it: a new
// place's object and flag are written before the count that lets the audio
// thread see the place, so a render keeps the voices it has until the grown
// pool is handed over. acquire and release run on the audio thread and never
// allocate.
#include <atomic>
#include <cstdint>

struct BuiltInSampleSource;
class GrooveListener;
class GroovePlayer;
class GrooveSettings;
class LayerZoneFinder;
class Loop;
class SampleFileSpigot;
class SampleVoice;
class SynthVoice;
class TSSC;
class VoiceBase;
struct ModSource;
struct SynthVoiceStart;
class TimeSignatureChoice;
struct VoiceSampleChoice;

class VoicePool {
public:
    static constexpr int kPlaces = 65;

    VoicePool();
    // Deletes every object the pool holds.
    virtual ~VoicePool();
    VoicePool(const VoicePool&) = delete;
    VoicePool& operator=(const VoicePool&) = delete;

    // From position on, the next free (taken) object among the filled
    // places; position moves past it. Null at the end.
    virtual void* nextFree(int& position);
    virtual void* nextTaken(int& position);
    // Stores the object at the first empty place, free; 0 when all 65 places
    // hold objects (the object is then not the pool's).
    virtual int add(void* object);
    // The first free object, now taken; null when none is free.
    virtual void* acquire();
    // Marks the place holding the object free: 1 when found, else 0.
    virtual int release(void* object);

    // Deletes every object and empties every place.
    void destroyAll();

    // The voice pools' start: takes the first free voice and begins it
    // through begin with (a, b, the place number, c, d); the place goes to
    // *place. Null (nothing taken) when every place is in use or the place
    // holds no object.
    using VoiceBegin = void (*)(void* context, VoiceBase* voice, int a, int b, int place, int c, int d);
    VoiceBase* startFreeVoice(int a, int b, int ignored, int c, int d, VoiceBegin begin, void* context,
                              int* place = nullptr);
    // A finished voice back: it lets go of its sources, then its place is
    // freed. 1 when the voice was the pool's.
    int releaseVoiceObject(VoiceBase* voice);

    int count() const { return count_.load(std::memory_order_acquire); }
    void* objectAt(int place) const { return place >= 0 && place < kPlaces ? objects_[place] : nullptr; }
    int placeFlag(int place) const { return place >= 0 && place < kPlaces ? placeFlags_[place] : 1; }

protected:
    // Deletes one object through its class's destructor; pools that hold no
    // objects of their own delete nothing.
    virtual void destroyObject(void* object) { (void)object; }

private:
    void* objects_[kPlaces];
    int32_t placeFlags_[kPlaces];
    std::atomic<int32_t> count_{0};
};

// A pool that owns its objects and deletes them through the given function
// (one of the three below, by the class of the objects it holds).
class OwningVoicePool : public VoicePool {
public:
    using Destroy = void (*)(void* object);
    explicit OwningVoicePool(Destroy destroy) : destroy_(destroy) {}
    ~OwningVoicePool() override { destroyAll(); }
protected:
    void destroyObject(void* object) override { destroy_(object); }
private:
    Destroy destroy_;
};

void destroySynthVoice(void* voice);     // a VoiceBase
void destroySampleVoice(void* voice);    // a SampleVoice
void destroyGroovePlayer(void* player);  // a GroovePlayer

// Holds nothing: its release hands the object to the sample-voice pool and
// to the groove-player pool (each frees it when it is one of theirs).
class CompositeVoicePool : public VoicePool {
public:
    // The two pools its release reaches.
    void connect(VoicePool* sampleVoices, VoicePool* groovePlayers)
    {
        sampleVoices_ = sampleVoices;
        groovePlayers_ = groovePlayers;
    }
    int release(void* object) override;
private:
    VoicePool* sampleVoices_ = nullptr;
    VoicePool* groovePlayers_ = nullptr;
};

// The acquire-and-start operations of the pools that hold voices: each takes
// the first free object of the pool and starts it with the caller's
// arguments (the start operation of the object's class of the same
// arguments); null, and nothing started, when no object is free. A
// synthesis-voice pool whose objects are plain voices (not synthesis voices)
// starts nothing: the object goes back and the answer is null. Audio thread;
// allocate nothing.
SynthVoice* acquireAndStartSynthVoice(VoicePool& pool, int32_t* activeFlags, int note,
                                      ModSource* const* resonanceSources, float gainScale, float sampleRate,
                                      const SynthVoiceStart& settings);
SampleVoice* acquireAndStartSampleVoice(VoicePool& pool, SampleFileSpigot* sample, const void* sublayerData,
                                        int octaveMode, int grainVariant, int pitchMode, float hz, float rate,
                                        int alternateData, const VoiceSampleChoice* entry, int releaseFollowsPitch,
                                        const float* partialSetConfig, LayerZoneFinder* releaseSources, int note,
                                        int velocity, int generatorsOn, const float* organSettings, int retrigger,
                                        TSSC* wheels);
SampleVoice* acquireAndStartBuiltIn(VoicePool& pool, const float* data, float hz, float rate);
SampleVoice* acquireAndStartFromSource(VoicePool& pool, const BuiltInSampleSource* record, const float* data,
                                       float hz, float rate);
// The player stays taken whatever its start answered (its status tells).
GroovePlayer* acquireAndStartGroovePlayer(VoicePool& pool, Loop* loop, int snap, int startFrames, int reverse,
                                          const TimeSignatureChoice* choice, float rate, float gainValue,
                                          float tempoScaleValue, int rotate, int positionFrames,
                                          GrooveListener* listener, int option, int quantiseFlag, int channelMode,
                                          int startArgument, GrooveSettings* settings, int playMode);
