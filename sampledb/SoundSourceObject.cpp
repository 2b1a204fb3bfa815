/*
 * Sets and copies the playback settings shared by sound sources, using atomic stores for the round
 * robin mode and gain.
 */
#include "SoundSourceObject.h"

SoundSourceObject::SoundSourceObject(const char* objectName)
    : SampleDbObject(objectName), attributeText(""), thinRule(false)
{
}

SoundSourceObject::~SoundSourceObject() = default;

void SoundSourceObject::setRoundRobinMode(int mode, float gainValue)
{
    roundRobinMode.store(mode);
    gain.store(gainValue);
}

void SoundSourceObject::copySourceFieldsFrom(const SoundSourceObject& other)
{
    attributeText.copyFrom(other.attributeText);
    // Atomics cannot be assigned from one another, hence load and store. tapsAttached is not
    // copied.
    roundRobinMode.store(other.roundRobinMode.load());
    gain.store(other.gain.load());
    firstBundleFallback = other.firstBundleFallback;
    thinRule = other.thinRule;
}
