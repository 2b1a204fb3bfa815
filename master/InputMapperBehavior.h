#pragma once
// The settings of one group of live slots: which MIDI messages may switch its
// slots and how, the channel it listens to, whether the stack zones apply in
// Live mode, and the on/off state of each slot. "Simple" serves the eight
// slots of Live mode; "DualLeft" (slots 0-3) and "DualRight" (slots 4-7) the
// two groups of Dual Live mode. The values live in the owning engine's
// parameter table from the block's base index on.
#include "GroupParamBlock.h"

class RhEngine;
class XmlElement;

class InputMapperBehavior : public GroupParamBlock {
public:
    enum {
        kTrig, kMouseOnOff, kControllerOnOff, kProgramOnOff, kNoteOnOff, kStackInLive, kMouseMode,
        kControllerMode, kProgramMode, kNoteMode, kStepNext, kStepPrevious, kNoteDisplayMode,
        kProgramDisplayMode, kChannel, kShortcutDisplay, kFirstSlotParameter, kOnOffEnd = 24,
        kParameterCount = 25
    };
    static constexpr int kSlotParameterCount = 8;

    // name is "Simple", "DualLeft" or "DualRight"; engine may be null (every
    // parameter then reads 0 and nothing is set).
    InputMapperBehavior(const char* behaviourName, int base, RhEngine* engine);
    ~InputMapperBehavior() override = default;

    // Slots this group has (8, 4, 4), slots a reset switches on (8 for all),
    // and its first slot (0, 0, 4).
    virtual int slotCount() const = 0;
    virtual int resetSlotCount() const = 0;
    virtual int firstSlot() const = 0;

    // Parameters 0-24 to 0, then the first slotCount() slot parameters (from
    // slot 0 on, so DualRight's reset reaches slots 0-3, not its own) and the controller, program-change and note switches to
    // 1, the stack-in-live switch to 0.
    void resetToDefaults();

    // The stored value of parameter i (0 without an engine or outside the block).
    float value(int i) const;
    // The value as a choice step.
    int choice(int i) const;
    bool isOn(int i) const { return value(i) > 0.5f; }
    void set(int i, float v);
    float slotValue(int slot) const { return value(kFirstSlotParameter + slot); }
    int slotParameterIndex(int slot) const { return baseIndex + kFirstSlotParameter + slot; }

    // One element named after the behaviour with its 25 parameters by key
    // (writing), or the parameters read from such an element.
    void writeXml(XmlElement& parent);
    void readXml(XmlElement& element);

    static GroupNameLists& lists();

protected:
    // The 25 parameters as attributes by key (the two step places as texts).
    void serializeParameters(XmlElement& element, int writing);

    RhEngine* engine_;
};

class SimpleInputBehavior : public InputMapperBehavior {
public:
    SimpleInputBehavior(int base, RhEngine* engine) : InputMapperBehavior("Simple", base, engine) {}
    int slotCount() const override { return 8; }
    int resetSlotCount() const override { return 8; }
    int firstSlot() const override { return 0; }
};

class DualLeftInputBehavior : public InputMapperBehavior {
public:
    DualLeftInputBehavior(int base, RhEngine* engine) : InputMapperBehavior("DualLeft", base, engine) {}
    int slotCount() const override { return 4; }
    int resetSlotCount() const override { return 8; }
    int firstSlot() const override { return 0; }
};

class DualRightInputBehavior : public InputMapperBehavior {
public:
    DualRightInputBehavior(int base, RhEngine* engine) : InputMapperBehavior("DualRight", base, engine) {}
    int slotCount() const override { return 4; }
    int resetSlotCount() const override { return 8; }
    int firstSlot() const override { return 4; }
};
