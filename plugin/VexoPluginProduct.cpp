// The product's own pieces of the plug-in: its master, its settings file and
// the remote control its master switches on.
#include "VexoPlugin.h"

#include "PathTexts.h"
#include "PreferenceStore.h"
#include "RemoteControlInstall.h"
#include "SimpleString.h"
#include "VexoDadudOzuduv.h"
#include "VexoProduct.h"

DadudOzuduv* VexoPlugin::makeMaster() { return new VexoDadudOzuduv; }

void VexoPlugin::loadUserSettings()
{
    // The session class lives in this layer; the master makes one through this.
    installRemoteControlSessions();
    SimpleString path;
    VexoProduct::getProductDataFolder(path);
    appendPathComponent(path, "Defaults");
    appendPathComponent(path, "User Settings.xml");
    PreferenceStore::initialize(&path);
}
