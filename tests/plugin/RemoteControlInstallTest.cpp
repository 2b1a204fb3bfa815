// The plug-in layer installs how the product's master makes its remote
// control: switching setting 373 on then makes a real session for it.
#include "PreferenceStore.h"
#include "RemoteControlInstall.h"
#include "RemoteControlSession.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <string>

TEST(RemoteControlInstall, MasterSwitchMakesARemoteControlSession)
{
    const std::string path = brastel::test::makeTempDir("installprefs") + "/User Settings.xml";
    PreferenceStore::releaseShared();
    SimpleString p(path.c_str());
    PreferenceStore::initialize(&p);
    installRemoteControlSessions();
    {
        VexoDadudOzuduv master;
        EXPECT_EQ(master.remoteControlSession(), nullptr);
        master.setParameter(VexoDadudOzuduv::kRemoteControlParameter, 0, 0, 1.0f);
        auto* session = dynamic_cast<RemoteControlSession*>(master.remoteControlSession());
        ASSERT_NE(session, nullptr);
        master.setParameter(VexoDadudOzuduv::kRemoteControlParameter, 0, 0, 1.0f);
        EXPECT_EQ(master.remoteControlSession(), session);
    }
    VexoProduct::setRemoteControlFactory(nullptr);
    PreferenceStore::releaseShared();
}
