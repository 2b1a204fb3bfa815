// The label a musician reads for a parameter the engine names by its key.
#include "ControlNames.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace controlnames {

namespace {

struct Label {
    const char* key;
    const char* label;
};

// Where the pages name a control themselves, or the key says less than the control does.
const Label kLabels[] = {
    // The arpeggiator page: its knobs, sliders and menus.
    {"ArpClock", "Clock"},
    {"ArpGrooveLockStrength", "Groove Lock"},
    {"ArpLength", "Length"},
    {"ArpMode", "Mode"},
    {"ArpOct", "Octaves"},
    {"ArpOn/Off", "Arp On/Off"},
    {"ArpPhase", "Phase"},
    {"ArpPlay", "Play"},
    {"ArpSpan", "Steps"},
    {"ArpSpeed", "Speed"},
    {"ArpSwing", "Swing"},
    {"ArpVelocity", "Velocity"},
    // The Main page.
    {"MastrFilter", "Filter Cutoff"},
    {"MastRes", "Resonance"},
    {"MastrRes", "High Pass"},
    {"SoloOn/Off", "Mono"},
    {"SoloLegato", "Legato"},
    {"GlideOn/Off", "Glide"},
    {"GlideTime", "Glide Time"},
    {"Vel Curve X", "Curve X"},
    {"Vel Curve Y", "Curve Y"},
    {"Vel Curve Gain", "Curve Gain"},
    {"Vel Curve Bias", "Curve Bias"},
    {"Vel Sens", "Velocity"},
    // A layer's pages.
    {"LayerOn/Off", "Layer On/Off"},
    {"Filt Cutoff", "Cutoff"},
    {"Filt Key Tracking", "Key Track"},
    {"Filt Key Tracking Invert", "Key Invert"},
    {"Filt Env Depth Invert", "Env Invert"},
    {"Filt Key Tracking Mid", "Key Track Centre"},
    {"Filt On/Off", "Filter On/Off"},
    {"Aux1", "Aux Send"},
    {"Aux1 IPoF", "Aux Pre/Post"},
    {"Aux FX RL", "Aux Return"},
    {"ChaosTrig", "Chaos Trigger"},
    {"SRReduce", "Rate Reduce"},
    {"SRAnimation", "Rate Motion"},
    {"BitCrushForce", "Crush Force"},
    {"OscType", "Wave Type"},
};

// The engine's short forms of words.
const Label kWords[] = {
    {"Filt", "Filter"}, {"Dpth", "Depth"},  {"Trig", "Trigger"}, {"Mastr", "Master"}, {"Mast", "Master"},
    {"Inv", "Invert"},  {"Invt", "Invert"}, {"Smth", "Smooth"},  {"Src", "Source"},   {"Trgt", "Target"},
    {"Len", "Length"},  {"Spd", "Speed"},   {"Ply", "Play"},     {"Oct", "Octaves"},  {"Env", "Envelope"},
    {"Res", "Resonance"},
};

bool upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool lower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// A key's words: split where a capital starts a word ("ArpSpeed", "AMHardSync"), where a
// number meets letters ("MDpth1"), and at blanks.
std::vector<std::string> wordsOf(const std::string& key)
{
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == ' ' || c == '_') {
            flush();
            continue;
        }
        if (!word.empty()) {
            const char before = word.back();
            const bool next = i + 1 < key.size() && lower(key[i + 1]);
            if ((upper(c) && lower(before)) || (upper(c) && upper(before) && next) || (digit(c) && letter(before)) ||
                (letter(c) && digit(before)))
                flush();
        }
        word += c;
    }
    flush();
    return out;
}

} // namespace

std::string readableLabel(const std::string& key)
{
    for (const Label& l : kLabels)
        if (key == l.key)
            return l.label;
    std::vector<std::string> words = wordsOf(key);
    if (words.empty())
        return key;
    // A filter page's own controls need not say "Filter" ("Filt Resonance").
    if (words.size() > 1 && words[0] == "Filt" && words[1] != "On/Off")
        words.erase(words.begin());
    // The modulation rows' keys: "MDpth1" is the depth of row 1.
    if (words.size() > 1 && words[0] == "M")
        words[0] = "Mod";
    for (std::string& w : words)
        for (const Label& l : kWords)
            if (w == l.key)
                w = l.label;
    // A leading number counts a row of alike controls ("1Level"): it goes after the word.
    if (words.size() > 1 && digit(words[0][0])) {
        words.push_back(words[0]);
        words.erase(words.begin());
    }
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

} // namespace controlnames
