#pragma once
// A host that reports one tempo and a stopped transport, and answers nothing
// else.
#include "HostListener.h"

class FixedTempoHost : public HostListener {
public:
    explicit FixedTempoHost(float t) : tempo(t) {}
    float getTempo() override { return tempo; }
    double getTimeInfo(float& t, int& toBeat, int& toBar, int& perBar, int& playing, double) override
    {
        t = tempo;
        toBeat = toBar = perBar = playing = 0;
        return 0.0;
    }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    void parameterChanged(int, int, int, float) override {}
    float tempo;
};
