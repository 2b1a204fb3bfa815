#pragma once
// A part-sized custom-controls engine with a small document writer and
// reader of its own, shaped like the part engine's: a "Vers" attribute, two
// module elements whose parameters go through the root's primitives (so the
// routing attributes sit beside them), and "CustomData2". The reader hands
// the first "CustomData" or "CustomData2" child to the custom controls before
// it reads the modules, with the octave targets 19 and 441.
#include "CustomControlsEngine.h"
#include "XmlDocument.h"

#include <cstdio>
#include <string>

class ControlSetEngine : public CustomControlsEngine {
public:
    static constexpr int kBase = 2552;
    static constexpr int kOctaveTargets[2] = {19, 441};

    struct Key {
        const char* module;
        const char* key;
        int parameter;
    };
    // The parameters the modules store: the two octave targets and a few more.
    static constexpr Key kKeys[] = {
        {"OSC", "K", 19},   {"OSC", "Oct2", 441}, {"OSC", "cut", 100}, {"OSC", "res", 101},
        {"AMP", "vol", 200}, {"AMP", "pan", 201},  {"AMP", "drv", 202}, {"AMP", "env", 203},
    };

    // With gridCount > 0 further modules "G0", "G1", ... store parameters
    // kGridBase and on, 16 to a module, under the keys "g0", "g1", ...
    static constexpr int kGridBase = 300;
    static constexpr int kGridPerModule = 16;
    int gridCount = 0;

    ControlSetEngine() : CustomControlsEngine(1, 2974, kBase, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }

    int serializeXml(XmlElement& xml, uint32_t, int writing, void*) override
    {
        if (writing) {
            xml.writeIntAttribute("Vers", 25);
            xml.endAttributes();
            for (const char* module : {"OSC", "AMP"}) {
                xml.openTag(module);
                for (const Key& k : kKeys)
                    if (std::string(k.module) == module)
                        serializeFloatParameter(xml, k.key, k.parameter, 1, nullptr, 1, 0.0f);
                xml.endAttributes();
                xml.closeTag(module);
            }
            // The grid in elements of 16 parameters, as a part's modules are.
            char key[16], module[16];
            for (int first = 0; first < gridCount; first += kGridPerModule) {
                std::snprintf(module, sizeof module, "G%d", first / kGridPerModule);
                xml.openTag(module);
                for (int i = first; i < gridCount && i < first + kGridPerModule; ++i) {
                    std::snprintf(key, sizeof key, "g%d", i);
                    serializeFloatParameter(xml, key, kGridBase + i, 1, nullptr, 1, 0.0f);
                }
                xml.endAttributes();
                xml.closeTag(module);
            }
            xml.openTag("CustomData2");
            serializeCustomControls(xml, 1, kOctaveTargets, 2);
            xml.closeTag("CustomData2");
            return 1;
        }
        XmlElement child;
        while (xml.nextChild(child)) {
            if (child.name.compare("CustomData") == 0 || child.name.compare("CustomData2") == 0) {
                serializeCustomControls(child, 0, kOctaveTargets, 2);
                break;
            }
        }
        XmlElement module;
        char key[16];
        while (xml.nextChild(module)) {
            for (const Key& k : kKeys)
                if (module.name.compare(k.module) == 0)
                    serializeFloatParameter(module, k.key, k.parameter, 0, nullptr, 1, 0.0f);
            for (int first = 0; first < gridCount; first += kGridPerModule) {
                std::snprintf(key, sizeof key, "G%d", first / kGridPerModule);
                if (module.name.compare(key) != 0)
                    continue;
                for (int i = first; i < gridCount && i < first + kGridPerModule; ++i) {
                    std::snprintf(key, sizeof key, "g%d", i);
                    serializeFloatParameter(module, key, kGridBase + i, 0, nullptr, 1, 0.0f);
                }
            }
        }
        return 1;
    }

    // The whole document under "PART", as a text.
    std::string writePatch()
    {
        SimpleString text;
        XmlDocument document(&text);
        XmlElement w;
        document.beginWriting(w);
        w.openTag("PART");
        serializeXml(w, kLoadEverything, 1, nullptr);
        w.closeTag("PART");
        document.close();
        return text.text();
    }

    // Reads a document's root element with these load flags; false when the
    // text does not parse.
    bool readPatch(const std::string& source, uint32_t flags)
    {
        SimpleString text(source.c_str());
        XmlDocument document(&text);
        XmlElement top, root;
        if (!document.load(top) || !top.nextChild(root))
            return false;
        setLoadFlags(flags);
        loadXml(root, flags, nullptr);
        return true;
    }
};
