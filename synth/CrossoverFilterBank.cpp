/*
 * Turns stored corner frequencies and resonances into coefficients for the low-pass sections.
 * Changing a frequency or resonance redesigns the crossovers in use and leaves the filter states
 * alone. Setting the band count instead puts those crossovers back to default corners with a fixed
 * damping, and init first clears the states and resets all sections.
 */
#include "CrossoverFilterBank.h"

#include <algorithm>
#include <cmath>

// Bands meet at one crossover fewer than their number: 4 bands design 3 sections, and a count of 1
// or less designs none.
int CrossoverFilterBank::designedCount() const {
    return std::max(0, std::min(bandCount - 1, kMaxSections));
}

int CrossoverFilterBank::activeSections() const {
    return std::max(0, std::min(bandCount, kMaxSections));
}

void CrossoverFilterBank::init() {
    for (Section& s : sections) {
        s.sampleRate = 44100.0f;
        s.b0 = 0.00079478f;
        s.b1 = 0.00158956f;
        s.b2 = 0.00079478f;
        s.a1 = -1.95499f;
        s.a2 = 0.95817f;
        for (float& v : s.state)
            v = 0.0f;
    }
    setBandCount(4);
}

void CrossoverFilterBank::setBandCount(int n) {
    bandCount = n;
    for (int i = 0; i < designedCount(); ++i) {
        crossover[i] = 600.0f * static_cast<float>(1 << i);
        resonance[i] = 0.5f;
        design(i, true);
    }
}

void CrossoverFilterBank::resetAll(int n) {
    init();
    setBandCount(n);
}

void CrossoverFilterBank::setCrossover(int index, float hz) {
    if (index < 0 || index >= kMaxSections)
        return;
    crossover[index] = hz;
    redesign();
}

void CrossoverFilterBank::setResonance(int index, float r) {
    if (index < 0 || index >= kMaxSections)
        return;
    resonance[index] = r;
    redesign();
}

// This bank's own band count decides how many entries are read, so resonances must hold at least
// that many.
void CrossoverFilterBank::copyFrom(const CrossoverFilterBank& other, const float* resonances) {
    for (int i = 0; i < designedCount(); ++i) {
        crossover[i] = other.crossover[i];
        resonance[i] = resonances[i];
    }
    redesign();
}

void CrossoverFilterBank::flushDenormals() {
    for (int i = 0; i < activeSections(); ++i) {
        for (int k = 2; k < 4; ++k) {
            if (std::fabs(sections[i].state[k]) <= 1.1754944e-38f)
                sections[i].state[k] = 0.0f;
        }
    }
}

void CrossoverFilterBank::resetState() {
    for (int i = 0; i < activeSections(); ++i)
        for (float& v : sections[i].state)
            v = 0.0f;
}

void CrossoverFilterBank::redesign() {
    for (int i = 0; i < designedCount(); ++i)
        design(i, false);
}

void CrossoverFilterBank::design(int index, bool fixed) {
    Section& s = sections[index];
    // Without the floor a frequency of 0 would make k 0 and the division below infinite.
    const double f = fixed ? crossover[index] : std::max(50.0, static_cast<double>(crossover[index]));
    const double k = std::tan(M_PI * f / static_cast<double>(s.sampleRate));
    const double b = 1.0 / k;
    const double d = (fixed ? 0.75 : 1.3 * static_cast<double>(resonance[index]) + 0.1) * b;
    const double c = 1.0 / (1.0 + d + b * b);
    // This scaling makes the gain at 0 Hz equal to 1: the three b terms sum to 4c, and so does 1 +
    // a1 + a2.
    s.b0 = static_cast<float>(c);
    s.b1 = static_cast<float>(2.0 * c);
    s.b2 = static_cast<float>(c);
    s.a1 = static_cast<float>(2.0 * (1.0 - b * b) * c);
    s.a2 = static_cast<float>((1.0 - d + b * b) * c);
}
