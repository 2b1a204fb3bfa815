/*
 * Finds the picture folder that belongs to a part's library and decides whether the part offers
 * custom pages. The search first asks the patch index for the library the engine names, then falls
 * back to cutting the current patch's path at its library folder. The decision uses the index
 * alone and applies rules about user, expansion and other libraries before the folder counts. Both
 * read the patch reference through a copy made under its lock. Results are 1 or 0, with any path
 * in an out text.
 */
#include "CustomGraphicsFolder.h"

#include "CustomControlsEngine.h"
#include "DiskQueries.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "PathTexts.h"
#include "SoundDesignerMode.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kCustomGraphicsName = "Custom Graphics";

// The patch reference's library and path, copied under its lock.
void copyPatchReference(RhEngine* engine, std::string& library, std::string& path)
{
    // Both texts are copied while the lock is held; keeping the pointers from text() would mean
    // reading them after it is released.
    LibraryItemRef& ref = engine->currentPatch();
    std::lock_guard<std::mutex> guard(ref.mutex);
    library = ref.library.text();
    path = ref.path.text();
}

// The library's folder joined with "Custom Graphics" when the library is known by
// that name and its folder is a real path; 1 when the folder exists.
int customGraphicsOfNamedLibrary(Index* patchIndex, const SimpleString& name, SimpleString& out,
                                 LibraryIndex** library)
{
    SimpleString folder;
    // Cleared first so that an early return leaves null and no stale pointer. Whatever findLibrary
    // writes stays, even if the folder check below then returns 0; hasCustomGraphics reads it
    // regardless of the result.
    if (library)
        *library = nullptr;
    if (!patchIndex || name.isEmpty() || !patchIndex->findLibrary(name, &folder, library))
        return 0;
    if (folder.length() <= 1)
        return 0;
    SimpleString joined;
    joinPath(folder.text(), joined, SimpleString(kCustomGraphicsName));
    if (!pathExists(joined))
        return 0;
    out.assign(&joined);
    return 1;
}

void replaceEvery(std::string& text, const char* from, const char* to)
{
    const std::size_t fromLength = std::strlen(from);
    const std::size_t toLength = std::strlen(to);
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
        text.replace(at, fromLength, to);
}

} // namespace

int customGraphicsFolderFromPatchPath(const char* libraryText, const char* patchPath, SimpleString& out)
{
    // Emptied before any check, so a refused input never leaves an earlier folder in it.
    out.assign("");
    if (!libraryText || !patchPath)
        return 0;
    const std::size_t libraryLength = std::strlen(libraryText);
    if (libraryLength < 2 || libraryLength > 255 || std::strlen(patchPath) <= 1)
        return 0;
    std::string library = libraryText;
    if (library == "User Brastel" || library == "User Lumiver")
        library = "User";
    std::string path = patchPath;
    // The separators on both sides make only a whole folder name match: "User" does not match
    // "/UserBank/". The first occurrence counts, and backslashes are tried only when the slash
    // form is not found.
    std::size_t at = path.find("/" + library + "/");
    if (at == std::string::npos)
        at = path.find("\\" + library + "\\");
    if (at == std::string::npos)
        return 0;
    // Cut right after the library's name: the separator behind it goes too.
    path.resize(at + 1 + library.size());
    // Done after the cut, so only folders above the library change: "/Data/Multis/Strings" becomes
    // "/Data/Patches/Strings". The library's own name has no separator behind it any more and
    // stays as it is.
    replaceEvery(path, "/Multis/", "/Patches/");
    replaceEvery(path, "/Setups/", "/Patches/");
    SimpleString joined;
    joinPath(path.c_str(), joined, SimpleString(kCustomGraphicsName));
    out.assign(&joined);
    return pathExists(joined) ? 1 : 0;
}

int findCustomGraphicsFolder(RhEngine* engine, Index* patchIndex, SimpleString& out)
{
    out.assign("");
    if (!engine)
        return 0;
    SimpleString name;
    engine->getLibraryName(name);
    // A failed lookup leaves the path empty, and the fallback then writes its own.
    if (customGraphicsOfNamedLibrary(patchIndex, name, out, nullptr))
        return 1;
    std::string library;
    std::string path;
    copyPatchReference(engine, library, path);
    return customGraphicsFolderFromPatchPath(library.c_str(), path.c_str(), out);
}

int hasCustomGraphics(CustomControlsEngine* engine, Index* patchIndex)
{
    if (!engine || !engine->customControlsEnabled() || !engine->hasCustomControls())
        return 0;
    std::string libraryText;
    std::string path;
    copyPatchReference(engine, libraryText, path);
    SimpleString folder;
    LibraryIndex* patchLibrary = nullptr;
    // The patch's library must be in the index whatever the engine's library name says; the two
    // names are looked up separately and may lead to different libraries.
    if (!patchIndex || !patchIndex->findLibrary(SimpleString(libraryText.c_str()), &folder, &patchLibrary) ||
        !patchLibrary)
        return 0;

    SimpleString name;
    engine->getLibraryName(name);
    LibraryIndex* named = nullptr;
    SimpleString graphics;
    const int hasFolder = name.isEmpty() ? 0 : customGraphicsOfNamedLibrary(patchIndex, name, graphics, &named);

    if (patchLibrary->isUserLibrary()) {
        SimpleString data;
        engine->getDataFolder(data);
        // The added slash keeps a data folder "/Data" from matching a library in "/Database". The
        // refusal applies only if the named library was found and is not an expansion.
        const std::string inside = std::string(data.text()) + "/";
        if (!data.isEmpty() && std::strstr(patchLibrary->folder.text(), inside.c_str()) && named &&
            !named->isExpansionLibrary())
            return 0;
    }
    if (patchLibrary->isOtherLibrary())
        return 0;
    // Without a library name there is no folder to look for, so the pages depend on sound designer
    // mode alone.
    if (name.isEmpty())
        return soundDesignerMode() ? 1 : 0;
    return hasFolder;
}
