#pragma once
// Reads what the library index needs of a patch from the patch's text: its
// attribute block and "Osc Type", which tells whether the patch plays synth
// oscillators, sampled instruments or both. One reader serves the process.
class AttributeList;
class SimpleString;

class PatchAttributeReader {
public:
    virtual ~PatchAttributeReader() = default;
    // Replaces list with the attribute block of the text's first patch element
    // and answers 1; answers 0 (list untouched) when the text holds none. In
    // either case "Osc Type" is then set in the list from the layers that
    // play: "Synth Only" when none plays.
    virtual int readAttributes(const SimpleString& text, AttributeList& list);
};

PatchAttributeReader& getPatchAttributeReader();
