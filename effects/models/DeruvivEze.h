#pragma once
// Effect type 46, "Varozoz Ivoz": the impulse reverb for sound development.
// Its two slots list every WAV file of the development folder (the folder
// its menus show), cached under the name "DeruvivEze"; the menus, the loads
// and the saved choices all go by that one folder, so a menu position always
// names the file that loads.
#include "ImpulseReverb.h"

class DeruvivEze : public ImpulseReverb {
public:
    static constexpr const char* kLoaderFolder = "DeruvivEze";

    DeruvivEze();

    // The two impulse choices (P2, P5) here; everything else the reverb's.
    void setParameter(int index, float value) override;
    int getEffectName(char* text) override;
};
