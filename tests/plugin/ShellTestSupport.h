#pragma once
// A master of two stand-in parts behind the plug-in shell, the shell with the
// master made on first use (as the product makes its own), and the shared
// preference store on a temporary folder.
#include "../master/StandInPart.h"
#include "DadudOzuduv.h"
#include "LibraryVersions.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VstEngineAdaptor.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

class StandInMaster : public DadudOzuduv {
public:
    StandInMaster() : DadudOzuduv(2) {}
    ~StandInMaster() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new StandInPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int hostToEngineIndex(int index) override { return findTargetOfHostAutomationId(index); }
    int engineToHostIndex(int index) override { return findHostAutomationId(index); }
    // A product of version 1.5 with the libraries a test lists, whose data
    // folder is a test folder.
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString*, SimpleString*,
                        SimpleString*) override
    {
        if (name)
            name->assign("Brastel");
        if (version)
            version->assign("1.5.0e");
    }
    bool listFactoryLibraries(LibraryVersionList& list, int) override
    {
        for (const auto& v : libraries) {
            LibraryVersionRecord record;
            std::memset(&record, 0, sizeof record);
            record.major = v.first;
            record.minor = v.second;
            list.addRecord(record);
        }
        return !libraries.empty();
    }
    void getDataFolder(SimpleString& path) override { path.assign(dataFolder.c_str()); }
    int ensureInitialState(int flag) override
    {
        ensureCalls.push_back(flag);
        return DadudOzuduv::ensureInitialState(flag);
    }
    std::vector<std::pair<int, int>> libraries;
    std::string dataFolder = brastel::test::makeTempDir("shelldata");
    std::vector<int> ensureCalls;
};

// The shared preference store on a file of a fresh temporary folder.
struct ScopedStore {
    ScopedStore() : path(brastel::test::makeTempDir("pluginprefs") + "/User Settings.xml")
    {
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    ~ScopedStore() { PreferenceStore::releaseShared(); }
    std::string path;
};

// The shell with the master made on first use, as the product makes its own.
class ShellUnderTest : public VstMappedInstrument {
public:
    explicit ShellUnderTest(VstHostCallback host) : VstMappedInstrument(host, 1, kHostParameterCount)
    {
        setNumOutputs(16);
    }
    DadudOzuduv* getEngine() override
    {
        if (!master_) {
            master_ = new StandInMaster;
            master_->setHostListener(this);
            master_->setNumOutputs(numOutputs());
        }
        return master_;
    }
    void processReplacing(float**, float**, std::int32_t) override {}
};

[[maybe_unused]] AEffect* shellEntry(VstHostCallback host)
{
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* shell = new ShellUnderTest(host);
    shell->resumeFromEntry();
    return shell->getAeffect();
}

} // namespace
