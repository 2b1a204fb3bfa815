#include "VexoDadudOzuduv.h"

#include "EngineObservers.h"
#include "Index.h"
#include "PathTexts.h"
#include "ProductEffectUnits.h"
#include "SimpleString.h"
#include "StringList.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "WellKnownFolders.h"

#include <memory>

namespace {

constexpr float kSwitchOn = 0.01f;

// The product data folder and the folder holding it join the folders the
// sample database searches for audio files.
void addSampleSearchFolders()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    if (data.isEmpty())
        return;
    audioSearchFolders.addIfAbsent(data.text(), 0);
    std::unique_ptr<SimpleString> parent(parentFolder(data.text()));
    if (parent && !parent->isEmpty())
        audioSearchFolders.addIfAbsent(parent->text(), 0);
}

} // namespace

VexoDadudOzuduv::VexoDadudOzuduv()
    : DadudOzuduv(kPartCount, kParametersPerPart), totalParameters_(kTotalParameters)
{
    // The parts' racks make their units by type as soon as the parts exist.
    registerProductEffectUnits();
    VexoProduct::registerProductInfo();
    setFactoryLibraryName("Factory");
    setCoreLibraryName("Brastel Library");
    productName.assign(VexoProduct::kName);
    addSampleSearchFolders();
}

VexoDadudOzuduv::~VexoDadudOzuduv()
{
    cleanup();
    remoteSession_.reset();
}

void VexoDadudOzuduv::getDataFolder(SimpleString& path) { VexoProduct::getProductDataFolder(path); }

float VexoDadudOzuduv::setParameter(int index, int source, int persist, float value)
{
    const float result = DadudOzuduv::setParameter(index, source, persist, value);
    // Switching the setting off later keeps the session: it lives as long as
    // the master.
    if (index == kRemoteControlParameter && value > kSwitchOn && !remoteSession_) {
        if (VexoProduct::RemoteControlFactory make = VexoProduct::remoteControlFactory())
            remoteSession_.reset(make(this));
    }
    return result;
}

void VexoDadudOzuduv::getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortName,
                                     SimpleString* folder, SimpleString* nameAddition)
{
    VexoProduct::getProductInfo(name, version, shortName, folder, nullptr);
    (void)nameAddition; // the product adds nothing to default multi names
}

bool VexoDadudOzuduv::listFactoryLibraries(LibraryVersionList& list, int mode)
{
    return VexoProduct::listFactoryLibraries(list, mode);
}

MasterPart* VexoDadudOzuduv::createPartEngine(int p, void* arg)
{
    auto* engine = new VexoEngine(arg, p, partParameterBase(p), sampleDatabase(), static_cast<PartHost*>(this),
                                  patchIndex(), 0, backgroundLoader());
    engine->setUndoManager(this);
    return engine;
}
