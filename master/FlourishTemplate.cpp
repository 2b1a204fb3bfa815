/*
 * Turns short pattern texts into rhythm steps and holds the built-in set of them. Setting a text
 * encodes it at once into one small code per character and a step length in beats, and the display
 * text is made back from those codes. The built-in templates are created together on first access
 * and looked up by index.
 */
#include "FlourishTemplate.h"

#include "PointerArray.h"

#include <cstring>
#include <limits>

namespace {

int8_t stepOfCharacter(char c)
{
    if (c == '.')
        return FlourishTemplate::kRest;
    if (c == '=')
        return FlourishTemplate::kTie;
    // Letters rise in steps of ten: 'a' gives 7, 'f' 57 and 'l' 117. From 'm' on the value is 127,
    // and other characters fall through to 1.
    if (c >= 'a' && c <= 'l')
        return static_cast<int8_t>((c - 'a') * 10 + 7);
    if (c >= 'm')
        return 127;
    return 1;
}

const char* const kTemplateTexts[] = {
    "mfgfehfefhfhegghefgfh", "mmmm",   "fm",     "ffm",       "fffm",    "mfff",    "mff", ".mff",
    "fdegfefhfhedghefgfh",   "mff..fmf", ".fmf", "mff...", "mffm=.", "m=.m=.mff", "mff.m=",
};
constexpr int kTemplateCount = static_cast<int>(sizeof kTemplateTexts / sizeof kTemplateTexts[0]);

// Built during static initialisation, before any engine plays.
struct TemplateList {
    PointerArray list;
    TemplateList() { buildFlourishTemplates(list); }
    ~TemplateList()
    {
        for (int i = 0; i < list.count(); ++i)
            delete static_cast<FlourishTemplate*>(list.at(i));
    }
};

TemplateList& templates()
{
    static TemplateList instance;
    return instance;
}

} // namespace

void FlourishTemplate::setText(const char* text)
{
    pattern_.assign(text != nullptr ? text : "");
    encode();
}

void FlourishTemplate::encode()
{
    const char* text = pattern_.text();
    const int n = static_cast<int>(std::strlen(text));
    // Steps beyond kMaxSteps are dropped, though pattern_ keeps the whole text.
    count_ = n < kMaxSteps ? n : kMaxSteps;
    for (int i = 0; i < count_; ++i)
        steps_[i] = stepOfCharacter(text[i]);
    // Up to 15 steps share one beat, so "mmmm" gets 0.25 beat per step. From 16 on each lasts a
    // sixteenth of a beat and the pattern outgrows the beat. The empty case avoids dividing by
    // zero.
    if (count_ == 0)
        stepBeats_ = std::numeric_limits<float>::infinity();
    else if (count_ <= 15)
        stepBeats_ = 1.0f / static_cast<float>(count_);
    else
        stepBeats_ = 0.0625f;
}

void FlourishTemplate::displayText(SimpleString& out) const
{
    char text[kMaxSteps + 1];
    for (int i = 0; i < count_; ++i) {
        const int8_t s = steps_[i];
        // The limit 107 is the code of 'k', so 'k' and above show as 'X' and 'a' to 'j' as 'x'.
        text[i] = s == kRest ? '.' : s == kTie ? '=' : s < 107 ? 'x' : 'X';
    }
    text[count_] = '\0';
    out.assign(text);
}

void buildFlourishTemplates(PointerArray& list)
{
    for (const char* text : kTemplateTexts)
        list.addPointer(new FlourishTemplate(text));
}

int flourishTemplateCount()
{
    return templates().list.count();
}

const FlourishTemplate* flourishTemplate(int i)
{
    // The list keeps ownership and deletes the templates at program exit, so callers must not.
    return static_cast<const FlourishTemplate*>(templates().list.at(i));
}

static_assert(kTemplateCount == 15, "fifteen built-in flourishes");
