// The product's own pieces of the plug-in: its master and its settings file.
#include "VexoPlugin.h"

#include "DadudOzuduv.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#if __has_include("VexoDadudOzuduv.h")
#include "VexoDadudOzuduv.h"
#define BRASTEL_HAS_PRODUCT_MASTER 1
#endif

DadudOzuduv* VexoPlugin::makeMaster()
{
#ifdef BRASTEL_HAS_PRODUCT_MASTER
    return new VexoDadudOzuduv;
#else
    return nullptr;  // transitional: the product master is not in this tree yet
#endif
}

void VexoPlugin::loadUserSettings()
{
    SimpleString path;
#ifdef BRASTEL_HAS_PRODUCT_MASTER
    getProductDataFolder(path);
#else
    applicationSupportPath(path, "Quillmont/MORVA/Brastel", 1);
#endif
    appendPathComponent(path, "Defaults");
    appendPathComponent(path, "User Settings.xml");
    PreferenceStore::initialize(&path);
}
