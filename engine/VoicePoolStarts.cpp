// The acquire-and-start operations of the voice pools.
#include "VoicePool.h"

#include "GroovePlayer.h"
#include "SampleVoice.h"
#include "SynthVoice.h"

SynthVoice* acquireAndStartSynthVoice(VoicePool& pool, int32_t* activeFlags, int note,
                                      ModSource* const* resonanceSources, float gainScale, float sampleRate,
                                      const SynthVoiceStart& settings)
{
    void* object = pool.acquire();
    if (object == nullptr)
        return nullptr;
    // dynamic_cast cannot start from a void pointer, so the object is first taken as a VoiceBase.
    // This holds only if the pool's objects were added through a VoiceBase pointer.
    SynthVoice* voice = dynamic_cast<SynthVoice*>(static_cast<VoiceBase*>(object));
    if (voice == nullptr) {
        // acquire has already set the taken flag; without this the place would stay lost to later
        // notes.
        pool.release(object);
        return nullptr;
    }
    voice->start(activeFlags, note, resonanceSources, gainScale, sampleRate, settings);
    return voice;
}

SampleVoice* acquireAndStartSampleVoice(VoicePool& pool, SampleFileSpigot* sample, const void* sublayerData,
                                        int octaveMode, int grainVariant, int pitchMode, float hz, float rate,
                                        int alternateData, const VoiceSampleChoice* entry, int releaseFollowsPitch,
                                        const float* partialSetConfig, LayerZoneFinder* releaseSources, int note,
                                        int velocity, int generatorsOn, const float* organSettings, int retrigger,
                                        TSSC* wheels)
{
    // The cast is unchecked, so the pool passed in must hold SampleVoice objects. A null from an
    // exhausted pool stays null through the cast.
    auto* voice = static_cast<SampleVoice*>(pool.acquire());
    if (voice != nullptr)
        voice->start(sample, sublayerData, octaveMode, grainVariant, pitchMode, hz, rate, alternateData, entry,
                     releaseFollowsPitch, partialSetConfig, releaseSources, note, velocity, generatorsOn,
                     organSettings, retrigger, wheels);
    return voice;
}

SampleVoice* acquireAndStartBuiltIn(VoicePool& pool, const float* data, float hz, float rate)
{
    auto* voice = static_cast<SampleVoice*>(pool.acquire());
    if (voice != nullptr)
        voice->startBuiltIn(data, hz, rate);
    return voice;
}

SampleVoice* acquireAndStartFromSource(VoicePool& pool, const BuiltInSampleSource* record, const float* data,
                                       float hz, float rate)
{
    auto* voice = static_cast<SampleVoice*>(pool.acquire());
    if (voice != nullptr)
        voice->startFromSource(record, data, hz, rate);
    return voice;
}

GroovePlayer* acquireAndStartGroovePlayer(VoicePool& pool, Loop* loop, int snap, int startFrames, int reverse,
                                          const TimeSignatureChoice* choice, float rate, float gainValue,
                                          float tempoScaleValue, int rotate, int positionFrames,
                                          GrooveListener* listener, int option, int quantiseFlag, int channelMode,
                                          int startArgument, GrooveSettings* settings, int playMode)
{
    auto* player = static_cast<GroovePlayer*>(pool.acquire());
    // The caller has to release the player even when it did not start, or its place stays taken.
    if (player != nullptr)
        player->start(loop, snap, startFrames, reverse, choice, rate, gainValue, tempoScaleValue, rotate,
                      positionFrames, listener, option, quantiseFlag, channelMode, startArgument, settings, playMode);
    return player;
}

// Finds the voice by its own scan and not through acquire, which gives it the place number to
// report and to pass to begin.
VoiceBase* VoicePool::startFreeVoice(int a, int b, int ignored, int c, int d, VoiceBegin begin, void* context,
                                     int* place)
{
    (void)ignored;
    // Runs over all 65 places without reading the count: places not yet filled are skipped because
    // their flag stands at 1.
    for (int i = 0; i < kPlaces; ++i) {
        if (placeFlags_[i] != 0)
            continue;
        // A free flag on an empty place ends the search; later places are not tried.
        if (objects_[i] == nullptr)
            return nullptr;
        // Marked taken before begin runs, so a start made from inside begin cannot pick the same
        // voice.
        placeFlags_[i] = 1;
        auto* voice = static_cast<VoiceBase*>(objects_[i]);
        if (place != nullptr)
            *place = i;
        // Without a begin function the voice is handed out taken but not started.
        if (begin != nullptr)
            begin(context, voice, a, b, i, c, d);
        return voice;
    }
    return nullptr;
}

// Looks the voice up first, so a voice that is not in this pool is left untouched and the answer
// is 0.
int VoicePool::releaseVoiceObject(VoiceBase* voice)
{
    if (voice == nullptr)
        return 0;
    int found = 0;
    for (int i = 0; i < count_ && !found; ++i)
        found = objects_[i] == voice;
    if (!found)
        return 0;
    // The sources go before the flag is cleared: once the place is free the next start may take
    // this voice, and a later call would strip the sources of the new note.
    voice->releaseSources();
    return release(voice);
}
