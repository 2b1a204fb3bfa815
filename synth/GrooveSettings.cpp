/*
 * Keeps the groove controls beside a template sequence and turns raw control values into quarters.
 * A variation reads most fields directly and goes through gridBeats and stepOffset for the values
 * that need converting. The template is this object's own copy, so thinning it leaves the source
 * sequence as it was.
 */
#include "GrooveSettings.h"

#include "ValueConversions.h"

#include <cstring>

GrooveSettings::GrooveSettings(GrooveClassSettings* settings) : templateSequence(1), classSettings(settings)
{
    for (SimpleString& text : texts)
        text.assign("");
}

void GrooveSettings::assignTemplate(const SliceSequence* sequence)
{
    if (!sequence) {
        templateSequence.reset(1);
        return;
    }
    templateSequence.assign(sequence);
    templateSequence.removeCloseSteps();
}

void GrooveSettings::setTexts(const char* a, const char* b, const char* c)
{
    texts[2].assign(a);
    texts[1].assign(b);
    texts[0].assign(c);
}

void GrooveSettings::copyFrom(const GrooveSettings& other)
{
    // Without this, the template and the texts would be assigned from their own storage.
    if (&other == this)
        return;
    templateSequence.assign(&other.templateSequence);
    gridChoice = other.gridChoice;
    amount = other.amount;
    density = other.density;
    swing = other.swing;
    for (int i = 0; i < 4; ++i)
        texts[i].assign(other.texts[i].text());
    offsetOn = other.offsetOn;
    offsetKnob = other.offsetKnob;
    offsetChoice = other.offsetChoice;
    enable = other.enable;
    templateOn = other.templateOn;
    gridOn = other.gridOn;
    tolerance = other.tolerance;
    tag = other.tag;
    if (classSettings && other.classSettings)
        std::memcpy(classSettings->values, other.classSettings->values, sizeof classSettings->values);
}

float GrooveSettings::stepOffset(float tempo) const
{
    if (!(offsetOn > 0.5f))
        return 0.0f;
    // A time of -1..1 s in quarters, plus whole sixteenths around step 16.
    return -(tempo / 60.0f * (offsetKnob - 0.5f) * 2.0f
             + static_cast<float>(parameterValueToIndex(offsetChoice) - 16) * 0.25f);
}

float GrooveSettings::gridLength(int step)
{
    static const float lengths[kGridCount] = {
        1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 1.0f / 3.0f, 1.0f / 6.0f, 4.0f, 2.0f, 2.0f / 3.0f, 8.0f / 3.0f, 4.0f / 3.0f,
        2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 6.0f, 3.0f, 1.5f, 0.75f, 0.375f, 0.1875f,
        0.09375f};
    // Steps count from 1, so step 3 reads entry 2, 0.25 quarters.
    return step >= 1 && step <= kGridCount ? lengths[step - 1] : 0.0f;
}

float GrooveSettings::gridBeats() const
{
    return gridLength(parameterValueToIndex(gridChoice));
}
