#pragma once
// The common shape of every plain rack unit: factory programs whose values a
// parameter change writes through, per-parameter texts, vendor and product
// texts, and the unit's own sample loop. The type table answers a type's name,
// counts, kinds, defaults and choice texts; the unit takes its name and choice
// texts from there, so they exist once.
//
// Parameter values may be set from the editor (the rack's display probe) while
// the audio thread processes: the values and programs are atomics, and the
// DSP quantities that processing reads are published as single atomics.
#include "EffectUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One factory or user program: numParams normalised values and a name of at
// most 31 characters.
struct UnitProgram {
    std::unique_ptr<std::atomic<float>[]> values;
    char name[32] = {};
};

class RackUnit : public EffectUnit {
public:
    static constexpr int kNameSize = 32;
    // Places a unit may have beyond the rack's parameters (units built into
    // other units set places the rack does not show).
    static constexpr int kMaxPlaces = 17;

    ~RackUnit() override;

    // Through processSamples, replacing the outputs.
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    // The unit's field and DSP quantity, then the current program (an index
    // outside the table changes nothing).
    void setParameter(int index, float value) final;
    // The unit's field; 0 outside the table. Choice parameters read back as
    // the value that selects them.
    float getParameter(int index) final;
    // The text of the current value (the rack sets a wanted value first).
    void getParameterDisplay(int index, char* text, float value) override;
    int getEffectName(char* text) override;

    // Adds to the outputs.
    virtual void processAccumulating(float* const* inputs, float* const* outputs, int frames);
    // replace 1 writes the outputs, 0 adds to them; nothing for frames <= 0.
    virtual void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) = 0;
    // Makes the program current and sets every parameter from it; an index
    // outside the programs changes nothing.
    virtual void setProgram(int index);
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    // False (nothing written) for an index outside the programs.
    virtual bool getProgramNameIndexed(int category, int index, char* text);
    // Writes programs 1 to numPrograms - 1.
    virtual void initPrograms() {}
    // A float text, clamped to 0..1, set as the parameter. True with no
    // change for a null text; false for an index outside the table or a text
    // that holds no number.
    virtual bool setParameterFromText(int index, const char* text);
    virtual void getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual int getVendorVersion() { return 1000; }

    int type() const { return type_; }
    const UnitProgram& program(int index) const { return programs_[index]; }
    // The settable places: numParams, or more for a unit with hidden places.
    int placeCount() const { return places_; }

protected:
    // The type's parameter count comes from the type table. places, when
    // larger, is the number of settable places (at most kMaxPlaces).
    RackUnit(int type, int numPrograms, int places = 0);

    // Construction steps after the unit's DSP exists: the capabilities, the
    // fields cleared, every program given program 0's values and name, the
    // factory programs written, program 0 made current (and set, unless a
    // unit starts with its parameters unset).
    void finishConstruction(const float* program0, const char* name0, bool setProgram0 = true);
    // A factory program's name and values (placeCount() of them).
    void setFactoryProgram(int index, const char* name, const float* values);

    // The unit's own: store the field and hand the quantity to the DSP.
    virtual void applyParameter(int index, float value) = 0;
    // False makes setParameter ignore the value (the place keeps its value).
    virtual bool acceptsValue(int, float) const { return true; }
    // What the current program keeps for a value just applied: the value itself.
    virtual float programEntry(int, float value) { return value; }
    // The display text of the current value.
    virtual void displayText(int index, char* text) = 0;
    // Default field: the stored value.
    virtual float readParameter(int index) { return fields_[index].load(std::memory_order_relaxed); }
    void storeField(int index, float value) { fields_[index].store(value, std::memory_order_relaxed); }
    float field(int index) const { return fields_[index].load(std::memory_order_relaxed); }
    // The type table's text of choice `choice` of parameter index.
    void choiceText(int index, int choice, char* text) const;

private:
    bool inTable(int index) const { return index >= 0 && index < places_; }

    int type_;
    int places_;
    std::unique_ptr<UnitProgram[]> programs_;
    std::atomic<float> fields_[kMaxPlaces];
};

// "%.1f" and friends into a unit text buffer.
void formatUnitText(char* text, const char* format, double value);
// A fixed text into a unit text buffer (cut to fit).
void copyUnitText(char* text, const char* from);
