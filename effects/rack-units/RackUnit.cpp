/*
 * Keeps a unit's current values, its programs and its texts in step, and leaves the sound and the
 * display of a value to virtual methods of the derived unit. A value given to setParameter passes
 * acceptsValue and applyParameter and is then written into the current program; setProgram sends a
 * whole program down the same path. A derived constructor has to call finishConstruction once its
 * DSP exists, because the programs are created there and the program name methods index them
 * without a check.
 */
#include "RackUnit.h"

#include "EffectsRack.h"
#include "SimpleString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void copyText(char* to, const char* from, size_t size)
{
    // strncpy fills the rest of the size with zeros but adds no terminator when the text is too
    // long, hence the explicit one. The target must really have size bytes, even for a short text.
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

} // namespace

void formatUnitText(char* text, const char* format, double value)
{
    std::snprintf(text, kEffectTextSize, format, value);
}

void copyUnitText(char* text, const char* from) { copyText(text, from, kEffectTextSize); }

RackUnit::RackUnit(int type, int numPrograms, int places)
    : EffectUnit(numPrograms, EffectsRack::getParameterCount(type)), type_(type),
      places_(std::min(std::max(places, numParams), kMaxPlaces))
{
    for (std::atomic<float>& f : fields_)
        f.store(0.0f, std::memory_order_relaxed);
}

RackUnit::~RackUnit() = default;

// The virtual calls made here reach the derived unit because its own constructor runs this; during
// the RackUnit constructor applyParameter would still be pure virtual.
void RackUnit::finishConstruction(const float* program0, const char* name0, bool setProgram0)
{
    setCapabilityA();
    setCapabilityB();
    for (std::atomic<float>& f : fields_)
        f.store(0.0f, std::memory_order_relaxed);
    programs_.reset(new UnitProgram[numPrograms > 0 ? numPrograms : 1]);
    // Every program gets its values array before initPrograms runs, so that method has to write
    // only the programs that differ from program 0.
    for (int p = 0; p < numPrograms; ++p)
        setFactoryProgram(p, name0, program0);
    initPrograms();
    if (setProgram0)
        setProgram(0);
}

void RackUnit::setFactoryProgram(int index, const char* name, const float* values)
{
    if (index < 0 || index >= numPrograms)
        return;
    UnitProgram& p = programs_[index];
    if (!p.values) {
        p.values.reset(new std::atomic<float>[places_ > 0 ? places_ : 1]);
        for (int i = 0; i < places_; ++i)
            p.values[i].store(0.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < places_; ++i)
        p.values[i].store(values[i], std::memory_order_relaxed);
    copyText(p.name, name, sizeof p.name);
}

void RackUnit::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    processSamples(inputs, outputs, frames, 1);
}

void RackUnit::processAccumulating(float* const* inputs, float* const* outputs, int frames)
{
    processSamples(inputs, outputs, frames, 0);
}

void RackUnit::setParameter(int index, float value)
{
    if (!inTable(index) || !acceptsValue(index, value))
        return;
    applyParameter(index, value);
    // Before finishConstruction there is no program to write to, so only the unit takes the value.
    if (programs_)
        programs_[curProgram].values[index].store(programEntry(index, value), std::memory_order_relaxed);
}

float RackUnit::getParameter(int index) { return inTable(index) ? readParameter(index) : 0.0f; }

void RackUnit::getParameterDisplay(int index, char* text, float)
{
    text[0] = '\0';
    if (inTable(index))
        displayText(index, text);
}

int RackUnit::getEffectName(char* text)
{
    SimpleString name;
    EffectsRack::getTypeName(type_, name);
    copyText(text, name.text(), kEffectTextSize);
    return 1;
}

void RackUnit::choiceText(int index, int choice, char* text) const
{
    SimpleString value;
    EffectsRack::getValueText(type_, index, choice, value);
    copyText(text, value.text(), kEffectTextSize);
}

void RackUnit::setProgram(int index)
{
    if (index < 0 || index >= numPrograms)
        return;
    // Switched before the loop: setParameter writes each value back into the current program, so
    // with the old index the new values would overwrite the old program.
    curProgram = index;
    for (int i = 0; i < places_; ++i)
        setParameter(i, programs_[index].values[i].load(std::memory_order_relaxed));
}

void RackUnit::setProgramName(const char* text)
{
    if (text)
        copyText(programs_[curProgram].name, text, kNameSize);
}

void RackUnit::getProgramName(char* text) { copyText(text, programs_[curProgram].name, kNameSize); }

bool RackUnit::getProgramNameIndexed(int, int index, char* text)
{
    if (index < 0 || index >= numPrograms)
        return false;
    copyText(text, programs_[index].name, kNameSize);
    return true;
}

bool RackUnit::setParameterFromText(int index, const char* text)
{
    if (!inTable(index))
        return false;
    if (!text)
        return true;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (end == text)
        return false;
    // Written as a negated test so that a parsed NaN also becomes 0. Text after the number is
    // ignored: "0.5 x" sets 0.5, and "7" is cut to 1.
    if (!(value >= 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    setParameter(index, value);
    return true;
}

void RackUnit::getVendorString(char* text) { copyText(text, "Quillmont", kEffectTextSize); }

bool RackUnit::getProductString(char* text) { return getEffectName(text) != 0; }
