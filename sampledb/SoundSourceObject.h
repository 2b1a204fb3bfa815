#pragma once
// SoundSourceObject: the base of the loadable sound sources (drum kits and
// their modules, instrument multisamples, drum keymaps): their attribute
// text, how round robins are picked, gain, the first-bundle fallback of kits
// and the thinning rule they were last loaded with.
#include "SampleDbObject.h"
#include "ThinRule.h"

#include <atomic>

class SoundSourceObject : public SampleDbObject {
public:
    explicit SoundSourceObject(const char* objectName = "dummyName");
    ~SoundSourceObject() override;

    virtual int isDrumKit() const { return 0; }
    virtual int isMultisample() const { return 0; }
    // The database hands a source out with gain 1.0.
    virtual void setRoundRobinMode(int mode, float gainValue);

    // Copies the fields of this base (not name, folder or modified flag).
    void copySourceFieldsFrom(const SoundSourceObject& other);

    SimpleString attributeText;
    // Set by every load that finds the source in memory while voices may be
    // picking from it.
    std::atomic<int32_t> roundRobinMode{0};
    std::atomic<float> gain{1.0f};
    int32_t firstBundleFallback = 0;
    ThinRule thinRule;
    // Whether the last load attached its taps (engines read it while loads run).
    std::atomic<int32_t> tapsAttached{0};
};
