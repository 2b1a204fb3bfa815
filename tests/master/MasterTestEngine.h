/*
 * Lets the master tests run a small concrete master without audio: the render overrides only
 * return 1 and PlainPart ignores parameter changes. TestMaster's effect slots are driven through
 * ordinary engine parameters: setType turns a type number into a parameter value and typeAt turns
 * it back. Type kUnitType is bound to makeMemoryUnit, so a slot of that type can hold a
 * MemoryUnit, whose transferExtraState both writes and reads its own element. ScopedStore swaps
 * the process-wide preference store, so two of them must not overlap; build it before the engines
 * that are to use it.
 */
#pragma once
// A concrete master over MasterEngineBase for the tests: two plain part
// engines, the master's block at 86, a count of applied hardware profiles,
// and a registered test unit for the "RIZ Izave" type whose own data is one
// child "MEM" (read back into its parameter 1).
#include "ScopedUnitType.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "PreferenceStore.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class PlainPart : public RhEngine {
public:
    PlainPart() : RhEngine(1, 16) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

class MemoryUnit : public EffectUnit {
public:
    MemoryUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock&) override {}
    int getEffectName(char* text) override
    {
        std::strcpy(text, "Memory Unit");
        return 1;
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, 32, "Knob%d", index); }
    // Writing stores the fixed text 0.625, not the current parameter, so a save and reload shows
    // in parameter 1 whatever it held before. Reading skips other children and answers 1 at the
    // first MEM with a V; with none it answers 0 and leaves the parameter alone.
    int transferExtraState(XmlElement& element, int, bool writing) override
    {
        if (writing) {
            element.openTag("MEM");
            element.writeAttribute("V", "0.625");
            element.endAttributes();
            element.closeTag("MEM");
            return 1;
        }
        XmlElement child;
        SimpleString text;
        while (element.nextChild(child))
            if (child.name.compare("MEM") == 0 && child.getAttribute("V", text)) {
                setParameter(1, float(std::atof(text.text())));
                return 1;
            }
        return 0;
    }
};

EffectUnit* makeMemoryUnit() { return new MemoryUnit; }

constexpr int kUnitType = 26;  // "RIZ Izave"

class TestMaster : public MasterEngineBase {
public:
    // The base is constructed before the block member, so the block can only be attached here in
    // the body.
    TestMaster() : MasterEngineBase(2, kLastParameter), block(this)
    {
        attachMasterBlock(&block);
    }
    RhEngine* getPartEngine(int i) override { return i >= 0 && i < 2 ? &parts[i] : nullptr; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void applyHardwareProfile() override { ++profilesApplied; }

    // Engine index of a block index.
    static int at(int blockIndex) { return kBlockBase + blockIndex; }
    float block_(int blockIndex) { return getParameter(at(blockIndex)); }
    void setType(int first, int type) { setParameter(first, 0, 0, indexToParameterValue(type)); }
    int typeAt(int first) { return parameterValueToIndex(getParameter(first)); }

    PlainPart parts[2];
    MasterEngineBaseParamBlock block;
    int profilesApplied = 0;

private:
    ScopedUnitType memoryUnit_{kUnitType, makeMemoryUnit};
};

// The shared preference store on a file of a fresh temporary folder.
struct ScopedStore {
    explicit ScopedStore(const std::string& contents = "")
    {
        folder = brastel::test::makeTempDir("masterprefs");
        path = folder + "/User Settings.xml";
        if (!contents.empty()) {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fputs(contents.c_str(), f);
            std::fclose(f);
        }
        // A store left from an earlier owner is released first, so that initialize starts on this
        // path. With empty contents no file has been written and the path does not exist yet.
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    ~ScopedStore() { PreferenceStore::releaseShared(); }
    static std::string get(const char* scope, const char* key)
    {
        SimpleString out;
        // The marker tells an absent key from one stored with an empty text.
        if (!PreferenceStore::getValue(SimpleString(scope), SimpleString(key), out, nullptr))
            return "<missing>";
        return out.text();
    }
    std::string folder;
    std::string path;
};

} // namespace
