/*
 * Keeps the outgoing side of a modulator and the incoming side of a destination. A modulator holds
 * slot numbers in a fixed array where -1 is free; setValue passes each value to those slots
 * through the table, which turns it into the sums stored in ModSource.
 */
#include "ModOutput.h"

#include "ModSourceTable.h"

void SlewRamp::reset(float value) {
    target = current = value;
    step = baseStep = 0.001f;
    divisor = 1.0f;
    divideStep = 0;
}

void ModOutput::init() {
    slotCount = 0;
    for (int32_t& s : slots)
        s = -1;
    table = nullptr;
    value = 1.0f;
    polarity = 0;
    perVoice = 0;
}

void ModOutput::addSlot(ModSourceTable* owner, int s) {
    table = owner;
    for (int32_t& entry : slots) {
        if (entry == -1) {
            entry = s;
            ++slotCount;
            return;
        }
    }
}

void ModOutput::removeSlot(int s) {
    for (int32_t& entry : slots) {
        if (entry == s) {
            entry = -1;
            --slotCount;
            return;
        }
    }
}

void ModOutput::push(int voice, float v) {
    if (table == nullptr)
        return;
    int pushed = 0;
    // Removal leaves gaps, so free entries are skipped and the loop stops once slotCount slots are
    // served.
    for (int i = 0; i < kModSlotCount && pushed < slotCount; ++i) {
        if (slots[i] < 0)
            continue;
        table->setSlotValue(slots[i], voice, 0, v);
        ++pushed;
    }
}

void ModOutput::setValue(int voice, float v) {
    if (voice < -1 || voice >= kModVoiceCount)
        return;
    // The table stores voice and global contributions separately, so the side being left would
    // otherwise keep its last value. At polarity 1 the rest value 0.5 works out as 2 * h * 0.5 - h
    // = 0.
    if (voice == -1 && perVoice) {
        for (int k = 0; k < kModVoiceCount; ++k)
            push(k, restValue());
        perVoice = 0;
    } else if (voice >= 0 && !perVoice) {
        push(-1, restValue());
        perVoice = 1;
    }
    push(voice, v);
    value = v;
}

void ModSource::init(int feedKind) {
    base = 1.0f;
    globalSum = 0.0f;
    for (float& v : voiceSum)
        v = 0.0f;
    lastVoiceSum = 0.0f;
    kind = feedKind;
    changed = 1;
    table = nullptr;
    baseSlew.reset(1.0f);
    feedingSlots.clear();
    index = -1;
}

void ModSource::clearSums() {
    globalSum = 0.0f;
    for (float& v : voiceSum)
        v = 0.0f;
    lastVoiceSum = 0.0f;
    changed = 1;
}
