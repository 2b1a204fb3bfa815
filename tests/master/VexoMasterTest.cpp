// The product's master: eight parts of 2974 parameters, its identity and
// folders, the library names and sample search folders it sets, the part
// engines it makes, and the remote control that setting 373 switches on.
#include "EngineObservers.h"
#include "Index.h"
#include "MasterTestEngine.h"
#include "StringList.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(VexoMaster, LayoutIdentityAndFolders)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    EXPECT_EQ(master.parameterCount(), 24548);
    EXPECT_EQ(master.totalParameters(), 24548);
    EXPECT_EQ(master.parametersPerPart(), 2974);
    EXPECT_EQ(master.getPartCount(), 8);
    EXPECT_EQ(master.partParameterBase(3), 9678);
    EXPECT_EQ(master.partParameterBase(7), 756 + 2974 * 7);

    SimpleString name, version, shortForm, folder, addition("unchanged");
    master.getProductInfo(&name, &version, &shortForm, &folder, &addition);
    EXPECT_STREQ(name.text(), "Brastel");
    EXPECT_STREQ(version.text(), "1.5.0e");
    EXPECT_STREQ(shortForm.text(), "brs");
    EXPECT_STREQ(addition.text(), "unchanged");
    SimpleString data, given;
    VexoProduct::getProductDataFolder(data);
    EXPECT_STREQ(folder.text(), data.text());
    master.getDataFolder(given);
    EXPECT_STREQ(given.text(), data.text());

    EXPECT_STREQ(factoryLibraryName().text(), "Factory");
    EXPECT_STREQ(coreLibraryName().text(), "Brastel Library");
    EXPECT_STREQ(productName.text(), "Brastel");
    const std::string dataText = data.text();
    EXPECT_EQ(audioSearchFolders.addIfAbsent(dataText.c_str(), 0), 1);
    EXPECT_EQ(audioSearchFolders.addIfAbsent(dataText.substr(0, dataText.rfind('/')).c_str(), 0), 1);
}

TEST(VexoMaster, PartEnginesAreTheProductsWithTheSharedUndoRing)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    master.constructPartEngines(nullptr);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        auto* part = dynamic_cast<VexoEngine*>(master.part(p));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getPartNumber(), p);
        EXPECT_EQ(part->getParameterCount(), 2974);
        EXPECT_EQ(part->getUndoManager(), static_cast<UndoManager*>(&master));
        EXPECT_EQ(static_cast<void*>(part->inputMapper()), static_cast<void*>(master.inputMapper()));
    }
    // A part's parameter through the master's index space.
    auto* third = static_cast<VexoEngine*>(master.part(3));
    master.setParameter(9678 + 2644, 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(third->getParameterValue(2644), 1.0f);
}

struct SessionCounter : ParameterListener {
    explicit SessionCounter(DadudOzuduv* owner) : master(owner) { ++made; }
    ~SessionCounter() override { ++destroyed; }
    float parameterChanged(int, intptr_t, float value) override { return value; }
    DadudOzuduv* master;
    static int made;
    static int destroyed;
};
int SessionCounter::made = 0;
int SessionCounter::destroyed = 0;

ParameterListener* makeCounter(DadudOzuduv* master) { return new SessionCounter(master); }

TEST(VexoMaster, RemoteControlSwitchMakesOneSessionForTheMastersLife)
{
    ScopedStore store;
    SessionCounter::made = SessionCounter::destroyed = 0;
    {
        // Without an installed maker the switch makes nothing.
        VexoProduct::setRemoteControlFactory(nullptr);
        VexoDadudOzuduv bare;
        bare.setParameter(VexoDadudOzuduv::kRemoteControlParameter, 0, 0, 1.0f);
        EXPECT_EQ(bare.remoteControlSession(), nullptr);
    }
    VexoProduct::setRemoteControlFactory(makeCounter);
    {
        VexoDadudOzuduv master;
        struct Step {
            int index;
            float value;
            int sessions;
        };
        const Step steps[] = {
            {VexoDadudOzuduv::kRemoteControlParameter, 0.005f, 0},  // not above 0.01
            {VexoDadudOzuduv::kRemoteControlParameter - 1, 1.0f, 0},
            {VexoDadudOzuduv::kRemoteControlParameter, 1.0f, 1},
            {VexoDadudOzuduv::kRemoteControlParameter, 1.0f, 1},  // on again: the same one
            {VexoDadudOzuduv::kRemoteControlParameter, 0.0f, 1},  // off keeps it
            {VexoDadudOzuduv::kRemoteControlParameter, 0.5f, 1},
        };
        ParameterListener* first = nullptr;
        for (const Step& s : steps) {
            master.setParameter(s.index, 0, 0, s.value);
            EXPECT_EQ(SessionCounter::made, s.sessions) << s.index << " " << s.value;
            if (s.sessions == 1 && first == nullptr)
                first = master.remoteControlSession();
            EXPECT_EQ(master.remoteControlSession(), first);
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(static_cast<SessionCounter*>(first)->master, &master);
        EXPECT_EQ(SessionCounter::destroyed, 0);
    }
    EXPECT_EQ(SessionCounter::destroyed, 1);
    VexoProduct::setRemoteControlFactory(nullptr);
}

} // namespace
