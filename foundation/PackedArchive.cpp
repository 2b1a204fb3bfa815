/*
 * Answers path queries against packed archives through one shared lookup, whose result record is
 * copied into whichever out parameters the caller supplied. The public queries are thin wrappers
 * that differ in the outputs they ask for and in whether the archive file is given or has to be
 * found. A result of 2 carries a rewritten path, which resolveArchivePath feeds back into the
 * lookup until another result comes.
 */
#include "PackedArchive.h"

#include "ArchiveLookup.h"
#include "ProductInfo.h"
#include "SimpleString.h"
#include "StringList.h"

#include <string>
#include <vector>

namespace {

// What gets written depends on the result: 0 touches no output, 2 sets only the two path texts,
// and 1 sets everything except outResolvedPath. Callers that read an output without checking the
// result must therefore initialise it first.
int packedArchiveLookup(const char* path, SimpleString* outResolvedPath, SimpleString* outArchivePath,
                        StringList* outList, int foldersOnly, uint64_t* outOffset, int32_t* outSize,
                        uint32_t* outIsFolder, const char* archivePath)
{
    ArchiveLookupResult r;
    std::vector<std::string> names;
    std::vector<std::string>* list = outList ? &names : nullptr;
    int result = archivePath ? archiveLookupInFile(path, archivePath, r, list, foldersOnly != 0)
                             : archiveLookup(path, r, list, foldersOnly != 0);
    if (result == 0)
        return 0;
    if (outArchivePath)
        outArchivePath->assign(r.archivePath.c_str());
    if (result == 2) {
        if (outResolvedPath)
            outResolvedPath->assign(r.resolvedPath.c_str());
        return 2;
    }
    if (outOffset)
        *outOffset = r.offset;
    if (outIsFolder)
        *outIsFolder = r.isFolder;
    // For an entry without a size the caller's variable keeps its old value instead of being set
    // to 0.
    if (outSize && r.sizeSet)
        *outSize = r.size;
    if (outList) {
        for (const std::string& name : names)
            outList->addCString(name.c_str());
        // Sorting and duplicate removal act on the caller's whole list, so names it held before
        // the call are rearranged as well. Without a union the names stay in the order the lookup
        // delivered them.
        if (r.unionListed) {
            // The folder exists in the ".db2" companion and its ".db": show the union.
            outList->sortNoCase();
            outList->removeDuplicates(1);
        }
    }
    return 1;
}

} // namespace

int lookupArchiveEntry(const char* path, SimpleString* outResolvedPath, SimpleString* outArchivePath,
                       StringList* outList, int foldersOnly, uint64_t* outOffset, int32_t* outSize,
                       uint32_t* outIsFolder)
{
    return packedArchiveLookup(path, outResolvedPath, outArchivePath, outList, foldersOnly, outOffset,
                               outSize, outIsFolder, nullptr);
}

int lookupInArchiveFile(const char* path, SimpleString* outResolvedPath, SimpleString* outArchivePath,
                        StringList* outList, int foldersOnly, uint64_t* outOffset, int32_t* outSize,
                        uint32_t* outIsFolder, const char* archivePath)
{
    // A null archive path would make packedArchiveLookup search for an archive, which is not what
    // a caller naming a specific file asked for.
    if (!archivePath)
        return 0;
    return packedArchiveLookup(path, outResolvedPath, outArchivePath, outList, foldersOnly, outOffset,
                               outSize, outIsFolder, archivePath);
}

int archiveEntryKind(const char* path, uint32_t* outIsFolder)
{
    // Starts at 0 because results 0 and 2 leave it unwritten; the caller then still receives a
    // defined value.
    uint32_t folder = 0;
    int result = lookupArchiveEntry(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &folder);
    if (outIsFolder)
        *outIsFolder = folder;
    return result;
}

// The answer is the lookup code and not a plain yes or no: a path that climbs out through ".."
// gives 2, which is nonzero too.
int archiveEntryExists(const char* path)
{
    return lookupArchiveEntry(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

int isInsideArchive(const char* path, SimpleString* outArchivePath, uint64_t* outOffset,
                    int32_t* outSize)
{
    return lookupArchiveEntry(path, nullptr, outArchivePath, nullptr, 0, outOffset, outSize, nullptr);
}

void listArchiveFolder(const char* path, StringList* list, int foldersOnly, const char* archivePath)
{
    if (!list)
        return;
    if (archivePath)
        lookupInArchiveFile(path, nullptr, nullptr, list, foldersOnly, nullptr, nullptr, nullptr,
                            archivePath);
    else
        lookupArchiveEntry(path, nullptr, nullptr, list, foldersOnly, nullptr, nullptr, nullptr);
}

void resolveArchivePath(SimpleString& path)
{
    // Every round removes one "..", so this ends.
    SimpleString rewritten;
    // The path is replaced only after a result of 2, so one that ends on 0 or 1 keeps its last
    // form.
    while (lookupArchiveEntry(path.text(), &rewritten, nullptr, nullptr, 0, nullptr, nullptr, nullptr)
           == 2)
        path.assign(rewritten.text());
}

int clearArchiveCache()
{
    dropCachedArchiveTables();
    return 1;
}

int hasArchiveExtension(const char* path)
{
    return archiveExtensionLength(path);
}

void lowercaseProductName(ProductInfoProvider* engine, SimpleString& out)
{
    ProductInfoProvider& provider = engine ? *engine : productInfoProvider();
    provider.getProductInfo(&out, nullptr, nullptr, nullptr, nullptr);
    out.toLowerCase();
}
