/*
 * Builds the text of an update-check request: the service address, a script name, then version
 * fields for each product whose bundle and version are found, followed by those of its libraries.
 * The address comes from setUpdateServiceAddress or, failing that, from the environment, and is
 * then kept for the process. Without an address no request is built.
 */
#include "UpdateCheckRequest.h"

#include "DiagnosticsLog.h"
#include "LibraryVersions.h"
#include "ProductList.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Guards both the address and the flag that says it has been decided.
std::mutex addressMutex;
bool addressSet = false;
std::string address;

void appendRecords(const LibraryVersionList& list, SimpleString& out)
{
    for (int i = 0; i < list.count(); ++i) {
        const LibraryVersionRecord& record = list.recordAt(i);
        // The leading "&" is unconditional because a product field always comes before these.
        out.appendFormat("&Patches_%s Library=%s", record.name, record.patchesVersion);
        if (record.soundSourceVersion[0])
            out.appendFormat("&Soundsources_%s Library=%s", record.name, record.soundSourceVersion);
    }
}

} // namespace

void setUpdateServiceAddress(const char* text)
{
    std::lock_guard<std::mutex> lock(addressMutex);
    // Null or empty text still counts as set, so it turns requests off and does not fall back to
    // the environment.
    address = text ? text : "";
    addressSet = true;
}

const char* updateServiceAddress()
{
    std::lock_guard<std::mutex> lock(addressMutex);
    // The environment is read at most once; later changes to the variable have no effect.
    if (!addressSet) {
        const char* configured = std::getenv("BRASTEL_UPDATE_SERVICE");
        address = configured ? configured : "";
        addressSet = true;
    }
    return address.c_str();
}

bool buildUpdateCheckRequestFor(const char* executablePath, LibraryVersionList& scratch, bool automatic,
                                SimpleString& out)
{
    const std::string base = updateServiceAddress();
    // Cleared before the address is checked, so a false answer leaves out empty.
    out.assign("");
    if (base.empty())
        return false;
    out.assign(base.c_str());
    // No separator is added, so the address has to end in one itself.
    out.append(automatic ? "autoCheckForUpdates.php?" : "checkForUpdates.php?");
    const ProductList products;
    // Tracks fields written, not rows: if the first product is skipped, the next still starts
    // without "&".
    bool first = true;
    for (int row = 0; row < products.count(); ++row) {
        const ProductRecord& product = *products.at(row);
        SimpleString bundle(nullptr, SimpleString::zeroed);
        SimpleString version(nullptr, SimpleString::zeroed);
        int okay = 0;
        // A product that fails here is logged and left out; the others still go in, and the answer
        // is true even if none remains.
        if (!pluginBundlePathFor(executablePath, bundle, product.name.text())) {
            logMessage("SCbuild M %s", product.name.text());
        } else if (!bundleVersion(bundle.text(), version)) {
            logMessage("SCbuild P %s", bundle.text());
        } else {
            okay = 1;
            if (!first)
                out.append("&");
            first = false;
            out.appendFormat("%s version=%s", product.name.text(), version.text());
            collectLibraryVersions(scratch, product, 0);
            // A product without libraries still reports one Patches field, under its own name.
            if (scratch.count() == 0)
                out.appendFormat("&Patches_%s Library=0.0", product.name.text());
            else
                appendRecords(scratch, out);
        }
        logMessage("SC: plug# =%d okay=%d  plugName=%s path=%s\n", row, okay, product.name.text(),
                   bundle.text());
    }
    logMessage("URL Is %s\n", out.text());
    return true;
}

bool buildUpdateCheckRequest(LibraryVersionList& scratch, bool automatic, SimpleString& out)
{
    SimpleString executable(nullptr, SimpleString::zeroed);
    moduleExecutablePath(executable);
    return buildUpdateCheckRequestFor(executable.text(), scratch, automatic, out);
}
