#include "SoundSourceObject.h"

SoundSourceObject::SoundSourceObject(const char* objectName)
    : SampleDbObject(objectName), attributeText(""), thinRule(false)
{
}

SoundSourceObject::~SoundSourceObject() = default;

void SoundSourceObject::setRoundRobinMode(int mode, float gainValue)
{
    roundRobinMode = mode;
    gain = gainValue;
}

void SoundSourceObject::copySourceFieldsFrom(const SoundSourceObject& other)
{
    attributeText.copyFrom(other.attributeText);
    roundRobinMode = other.roundRobinMode;
    gain = other.gain;
    firstBundleFallback = other.firstBundleFallback;
    thinRule = other.thinRule;
}
