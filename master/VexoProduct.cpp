/*
 * Answers what the product is called and where its files lie. The data folder is worked out under
 * one lock and then shared by the whole process; the identity query and the sound source root both
 * build on it. Library lookups start from the product list instead, and the check for a factory
 * patch runs on their result. The remote-control factory is only stored here for others to read.
 */
#include "VexoProduct.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "LibraryVersions.h"
#include "PathTexts.h"
#include "ProductInfo.h"
#include "ProductList.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <mutex>

namespace {

class VexoProductInfo : public ProductInfoProvider {
public:
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm,
                        SimpleString* libraryFolder, int* flag) override
    {
        // The qualified name reaches the namespace function; unqualified, the call would find this
        // member again and recurse without end.
        VexoProduct::getProductInfo(name, version, shortForm, libraryFolder, flag);
    }
};

std::mutex& dataFolderLock()
{
    // A local static is constructed on first use, so the lock is ready even for a call made while
    // other globals are being initialised.
    static std::mutex lock;
    return lock;
}

std::atomic<VexoProduct::RemoteControlFactory> remoteFactory{nullptr};

} // namespace

namespace VexoProduct {

void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm, SimpleString* folder,
                    int* flag)
{
    if (name)
        name->append(kName);
    if (version)
        version->append(kVersion);
    if (shortForm)
        shortForm->append(kShortForm);
    if (folder) {
        SimpleString data;
        // getProductDataFolder replaces its argument, so the path goes through a temporary and the
        // caller's existing text is kept in front of it.
        getProductDataFolder(data);
        folder->append(data);
    }
    if (flag)
        *flag = 0;
}

void registerProductInfo()
{
    // Static because its address is handed out and has to outlive this call.
    static VexoProductInfo provider;
    registerProductInfoProvider(&provider);
}

void getProductDataFolder(SimpleString& path)
{
    // Worked out once: the folder calls of a running engine never touch the
    // disk again, and every engine of the process agrees on one folder.
    static SimpleString folder;
    static bool known = false;
    std::lock_guard<std::mutex> guard(dataFolderLock());
    if (!known) {
        SimpleString maker;
        applicationSupportPath(maker, "Quillmont", 1);
        SimpleString morva;
        makeSubfolder(maker.text(), morva, "MORVA");
        // Resolved before the last folder is joined, so the product's folder is made under the
        // link's target.
        resolveSymbolicLink(morva);
        makeSubfolder(morva.text(), folder, kName);
        // An empty result is not remembered, so the next call tries the folders again.
        known = !folder.isEmpty();
    }
    path.assign(&folder);
}

StringList* getSoundSourceRoots()
{
    static StringList roots;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (roots.count() == 0) {
        SimpleString path;
        getProductDataFolder(path);
        appendPathComponent(path, "Soundsources");
        roots.addCopy(path);
    }
    return &roots;
}

bool listFactoryLibraries(LibraryVersionList& list, int mode)
{
    ProductList products;
    for (int i = 0; i < products.count(); ++i) {
        const ProductRecord* record = products.at(i);
        if (record && record->name.compare(kName) == 0) {
            collectLibraryVersions(list, *record, mode);
            break;
        }
    }
    return true;
}

bool factoryPatchExists(const char* relativePath)
{
    if (relativePath == nullptr)
        return false;
    LibraryVersionList libraries;
    listFactoryLibraries(libraries, 0);
    for (int i = 0; i < libraries.count(); ++i) {
        // For a library folder /L and relativePath A/B the path tested is /L/Settings
        // Library/Patches/Factory/A/B; the first hit ends the search.
        SimpleString path(libraries.recordAt(i).folder);
        path.append("/Settings Library/Patches/Factory/");
        path.append(relativePath);
        if (pathExists(path.text()))
            return true;
    }
    return false;
}

void setRemoteControlFactory(RemoteControlFactory factory) { remoteFactory.store(factory); }

RemoteControlFactory remoteControlFactory() { return remoteFactory.load(); }

} // namespace VexoProduct
