#pragma once
// A part engine that holds its layers' sources the way the layered synth
// does, records every load and emptying, and offers a waveform bundle and a
// table-waveform list of its own: for the tests, the fuzz target and the
// benchmark of a layer's patch elements.
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "ThinRule.h"
#include "XmlDocument.h"

#include <functional>
#include <string>
#include <vector>

class SourcePartEngine : public SynthEngine {
public:
    struct Load {
        int layer, slot;
        std::string name, library;
        ThinRule thinning{false};
    };

    SourcePartEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }

    SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int, int slot, ThinRule* thinning, void*,
                                     int, int) override
    {
        Load load{layer, slot, source->name.text(), source->library.text()};
        if (thinning != nullptr)
            load.thinning = *thinning;
        loads.push_back(load);
        slots[layer][slot].copyFrom(source);
        return nullptr;
    }
    void clearLayerSlot(int layer, int, int slot) override
    {
        clears.push_back(layer * 3 + slot);
        slots[layer][slot].clear();
    }
    int getLayerSlotRef(int layer, int slot, LibraryItemRef& out) override
    {
        out.copyFrom(&slots[layer][slot]);
        return 1;
    }
    void finishLayerLoad(int layer) override { finished.push_back(layer); }
    ThinRule* getThinningOverride() override { return thinningOverride; }
    int oscillatorBundleSize() override { return static_cast<int>(bundle.size()) - (hasBundle ? 0 : 1); }
    int oscillatorBundleEntryName(int i, SimpleString& out) override
    {
        out.assign(i >= 0 && i < int(bundle.size()) ? bundle[i].c_str() : "");
        return i >= 0 && i < int(bundle.size());
    }
    int tableWaveformCount() override { return static_cast<int>(tables.size()); }
    int tableWaveformName(int i, SimpleString& out) override
    {
        out.assign(i >= 0 && i < int(tables.size()) ? tables[i].c_str() : "");
        return i >= 0 && i < int(tables.size());
    }

    // Runs a read the way a patch read does: inside the engine's XML load,
    // with the loading flag up (which stops parameter changes from
    // reloading the sources meanwhile).
    template <typename F>
    void reading(F&& read)
    {
        std::function<void()> run = read;
        pendingRead_ = &run;
        XmlElement none;
        loadXml(none, getLoadFlags(), nullptr);
        pendingRead_ = nullptr;
    }
    int serializeXml(XmlElement&, uint32_t, int, void*) override
    {
        if (pendingRead_ != nullptr)
            (*pendingRead_)();
        return 1;
    }

    // Both layers' voice and sample-playback elements (with their sources)
    // as children of w, whose start tag the caller opened and ended.
    void writeLayerElements(XmlElement& w)
    {
        for (int l = 0; l < 2; ++l) {
            w.openTag("VOICE");
            readWriteVoiceModule(w, PartLayout::layerFirstIndex(l), l, 1, nullptr, 25);
            w.closeTag("VOICE");
        }
        for (int l = 0; l < 2; ++l) {
            w.openTag("MULTISAMPLE");
            readWriteMultisample(w, PartLayout::samplePlaybackFirstIndex(l), l, 1, nullptr, 1);
            w.closeTag("MULTISAMPLE");
        }
    }
    // The first two "VOICE" and the first two "MULTISAMPLE" children of root
    // read as the two layers, inside an XML load.
    void readLayerElements(XmlElement& root, int version)
    {
        reading([&] {
            XmlElement child;
            int voices = 0, playbacks = 0;
            while (root.nextChild(child)) {
                if (child.name.compare("VOICE") == 0 && voices < 2) {
                    readWriteVoiceModule(child, PartLayout::layerFirstIndex(voices), voices, 0, nullptr, version);
                    ++voices;
                } else if (child.name.compare("MULTISAMPLE") == 0 && playbacks < 2) {
                    readWriteMultisample(child, PartLayout::samplePlaybackFirstIndex(playbacks), playbacks, 0,
                                         nullptr, 1);
                    ++playbacks;
                }
            }
        });
    }

    void holdSource(int layer, int slot, const char* name, const char* library)
    {
        slots[layer][slot].name.assign(name);
        slots[layer][slot].library.assign(library);
    }
    void forget()
    {
        loads.clear();
        clears.clear();
        finished.clear();
    }

    LibraryItemRef slots[2][3];
    std::vector<Load> loads;
    std::vector<int> clears;
    std::vector<int> finished;
    std::vector<std::string> bundle;
    bool hasBundle = false;
    std::vector<std::string> tables;
    ThinRule* thinningOverride = nullptr;

private:
    std::function<void()>* pendingRead_ = nullptr;
};
