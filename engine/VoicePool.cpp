/*
 * Keeps objects and their taken flags in two parallel arrays, and publishes through an atomic
 * count how many places a scan may read. Adding fills a place before raising the count; acquiring
 * and releasing afterwards change only the flag, so an object keeps its place until the pool is
 * emptied. The scans here read the count once at their start and ignore places added meanwhile.
 */
#include "VoicePool.h"

#include "GroovePlayer.h"
#include "SampleVoice.h"
#include "VoiceBase.h"

VoicePool::VoicePool()
{
    for (int i = 0; i < kPlaces; ++i) {
        objects_[i] = nullptr;
        placeFlags_[i] = 1;
    }
}

VoicePool::~VoicePool() = default;

// The position moves past the hit, so a caller can loop with the same variable and finds the
// object's place at position - 1.
void* VoicePool::nextFree(int& position)
{
    const int32_t count = count_.load(std::memory_order_acquire);
    for (; position >= 0 && position < count; ++position)
        if (placeFlags_[position] == 0)
            return objects_[position++];
    return nullptr;
}

void* VoicePool::nextTaken(int& position)
{
    const int32_t count = count_.load(std::memory_order_acquire);
    for (; position >= 0 && position < count; ++position)
        if (placeFlags_[position] != 0)
            return objects_[position++];
    return nullptr;
}

int VoicePool::add(void* object)
{
    for (int i = 0; i < kPlaces; ++i) {
        if (objects_[i] != nullptr)
            continue;
        objects_[i] = object;
        placeFlags_[i] = 0;
        // The release store pairs with the acquire loads in the scans: a thread that sees the new
        // count also sees the object and its flag.
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return 1;
    }
    return 0;
}

void* VoicePool::acquire()
{
    int position = 0;
    void* object = nextFree(position);
    if (object != nullptr)
        placeFlags_[position - 1] = 1;
    return object;
}

int VoicePool::release(void* object)
{
    const int32_t count = count_.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (objects_[i] == object) {
            placeFlags_[i] = 0;
            return 1;
        }
    }
    return 0;
}

void VoicePool::destroyAll()
{
    // Taken objects go too: a voice still marked playing is no longer used
    // once its engine is torn down.
    for (int i = 0; i < kPlaces; ++i) {
        void* object = objects_[i];
        objects_[i] = nullptr;
        placeFlags_[i] = 1;
        if (object != nullptr)
            destroyObject(object);
    }
    count_.store(0, std::memory_order_release);
}

void destroySynthVoice(void* voice) { delete static_cast<VoiceBase*>(voice); }

void destroySampleVoice(void* voice) { delete static_cast<SampleVoice*>(voice); }

void destroyGroovePlayer(void* player) { delete static_cast<GroovePlayer*>(player); }

int CompositeVoicePool::release(void* object)
{
    // Both pools are asked before the results are joined; a pool not connected counts as 0.
    const int a = sampleVoices_ ? sampleVoices_->release(object) : 0;
    const int b = groovePlayers_ ? groovePlayers_->release(object) : 0;
    return a | b;
}
