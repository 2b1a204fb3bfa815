/*
 * Finds the sound libraries in a product's data folder and adds one record for each to a list.
 * collectLibraryVersions settles the data folder and the scan mode, then hands both to
 * scanLibraryFolders, which goes through the subfolders. A folder counts as a library once its
 * prop.xml yields properties; the version texts come from separate version.txt files. Each
 * library's record then serves as the pattern for the expansions found beside its own patches
 * folder, so it must be complete before that inner loop starts.
 */
#include "LibraryVersions.h"

#include "ArchiveXmlDocument.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "PathTexts.h"
#include "ProductList.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The leading space belongs to the suffix, which makes it 8 characters long.
const char kLibrarySuffix[] = " Library";

std::string joined(const std::string& folder, const std::string& name)
{
    SimpleString out(nullptr, SimpleString::zeroed);
    setPathByAppending(folder.c_str(), out, name.c_str());
    return out.text();
}

// Copies at most size - 1 characters and terminates.
template <size_t Size>
void copyField(char (&field)[Size], const char* text)
{
    // Null counts as an empty text. Longer texts are cut without notice: the 4-byte abbreviation
    // field turns "ABCD" into "ABC".
    const char* source = text ? text : "";
    const size_t length = std::min(std::strlen(source), Size - 1);
    std::memcpy(field, source, length);
    field[length] = '\0';
}

// The first line of a text file (line end removed, at most 31 characters).
bool readFirstLine(const std::string& path, char (&out)[32])
{
    FileReader reader(path.c_str());
    // When the file cannot be opened, out keeps its old content, so callers clear the field first
    // or drop the record on false.
    if (!reader.isOpen())
        return false;
    char line[32] = {};
    reader.readLine(line, sizeof line);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    copyField(out, line);
    return true;
}

struct LibraryProperties {
    std::string instrument;
    int instrumentMajor = 0, instrumentMinor = 0, masterMajor = 0, masterMinor = 0, size = 0;
    std::string version;
    std::string abbreviation;
};

// The "xpander" root of a library's prop.xml; false when the file cannot be
// read, its root is another element or it names no instrument.
bool readProperties(const std::string& path, LibraryProperties& out)
{
    ArchiveXmlDocument document{SimpleString(path.c_str())};
    XmlElement top;
    if (!document.load(top))
        return false;
    XmlElement root;
    // Only the first child of the loaded document is looked at; an "xpander" element further on is
    // not found.
    if (!top.nextChild(root) || root.name.compare("xpander") != 0)
        return false;
    SimpleString text(nullptr, SimpleString::zeroed);
    // The instrument name is the one required attribute. Missing numbers become 0, and missing
    // version or abbreviation texts leave those strings empty.
    if (!root.getAttribute("instr", text))
        return false;
    out.instrument = text.text();
    out.instrumentMajor = root.intAttribute("minInstrMajorVers", 0);
    out.instrumentMinor = root.intAttribute("minInstrMinorVers", 0);
    out.masterMajor = root.intAttribute("minMasterMajorVers", 0);
    out.masterMinor = root.intAttribute("minMasterMinorVers", 0);
    out.size = root.intAttribute("size", 0);
    if (root.getAttribute("vers", text))
        out.version = text.text();
    if (root.getAttribute("abbr", text))
        out.abbreviation = text.text();
    return true;
}

} // namespace

void LibraryVersionRecord::clear()
{
    // Zeroing the bytes works because the record holds only integers and character arrays. A
    // member with a constructor, such as a std::string, would be destroyed by this.
    std::memset(this, 0, sizeof *this);
}

int scanLibraryFolders(LibraryVersionList& list, const char* dataFolder, const char* patchesSubpath,
                       const char* soundSourceSubpath, const char* productName, int scanMode, bool append)
{
    if (!append)
        list.clear();
    // A std::string must not be built from a null pointer, so null arguments become empty texts
    // here and below.
    const std::string data(dataFolder ? dataFolder : "");
    const std::string product(productName ? productName : "");
    StringList folders;
    listFolder(data.c_str(), folders, 1);
    bool ownFound = false;
    for (int i = 0; i < folders.count(); ++i) {
        const std::string name = folders.textAt(i);
        // The folder stays only when both tests agree. In mode 2 a foreign name gives true !=
        // false and is skipped; in mode 1 the product's own name gives false != true and is
        // skipped.
        if ((scanMode == 2) != (name == product))
            continue;
        const std::string library = joined(data, name);
        const std::string patches = joined(library, patchesSubpath ? patchesSubpath : "");
        const std::string sounds = joined(library, soundSourceSubpath ? soundSourceSubpath : "");
        LibraryProperties properties;
        // Without usable properties the whole folder is passed over, its expansions included.
        if (!readProperties(joined(joined(patches, name + kLibrarySuffix), "prop.xml"), properties))
            continue;
        // In mode 2 a matching folder name is not enough: prop.xml must name the same instrument.
        if (scanMode == 2 && properties.instrument != product)
            continue;
        ownFound = true;

        LibraryVersionRecord record;
        record.clear();
        // The product's own library reports the minimum instrument version, other libraries the
        // minimum master version.
        record.major = scanMode == 2 ? properties.instrumentMajor : properties.masterMajor;
        record.minor = scanMode == 2 ? properties.instrumentMinor : properties.masterMinor;
        record.size = properties.size;
        copyField(record.patchesVersion, properties.version.c_str());
        copyField(record.abbreviation, properties.abbreviation.c_str());
        copyField(record.name, name.c_str());
        copyField(record.folder, library.c_str());
        // The "Core Library" fallback is tried only in mode 2 and only after the first file failed
        // to open. If neither opens, the field stays empty from clear().
        if (!readFirstLine(joined(joined(sounds, name + kLibrarySuffix), "version.txt"),
                           record.soundSourceVersion)
            && scanMode == 2)
            readFirstLine(joined(joined(sounds, "Core Library"), "version.txt"), record.soundSourceVersion);
        list.addRecord(record);

        // Expansion libraries beside the library's own patches folder.
        StringList expansions;
        listFolder(patches.c_str(), expansions, 1);
        for (int e = 0; e < expansions.count(); ++e) {
            const std::string folder = expansions.textAt(e);
            std::string expansion = folder;
            const size_t suffix = sizeof kLibrarySuffix - 1;
            // The length test keeps at least one character in front of the suffix. "Brass Library"
            // has 13 characters and becomes "Brass"; a folder without the suffix keeps its full
            // name.
            if (folder.size() > 8 && folder.size() >= suffix
                && folder.compare(folder.size() - suffix, suffix, kLibrarySuffix) == 0)
                expansion = folder.substr(0, folder.size() - suffix);
            // This is the library's own patches folder, already added above.
            if (expansion == name)
                continue;
            // The expansion inherits folder, minimum version, size and abbreviation from its
            // library; only the name and the two version texts are replaced.
            LibraryVersionRecord extra = record;
            // A folder without a version.txt is not taken as an expansion.
            if (!readFirstLine(joined(joined(patches, folder), "version.txt"), extra.patchesVersion))
                continue;
            if (scanMode == 2 && pathExists(joined(joined(patches, folder), "prop.xml").c_str()))
                continue;
            copyField(extra.name, expansion.c_str());
            // Without this reset, an expansion lacking a sound-source version.txt would show the
            // version copied from its library.
            extra.soundSourceVersion[0] = '\0';
            readFirstLine(joined(joined(sounds, expansion + kLibrarySuffix), "version.txt"),
                          extra.soundSourceVersion);
            list.addRecord(extra);
        }
    }
    return scanMode == 1 || ownFound ? 1 : 0;
}

int collectLibraryVersions(LibraryVersionList& list, const ProductRecord& product, int mode)
{
    SimpleString data(nullptr, SimpleString::zeroed);
    applicationSupportPath(data, "Quillmont", 1);
    if (data.isEmpty())
        return 0;
    appendPathComponent(data, product.dataFolderKind == 1 ? "MORVA" : "KIVO");
    resolveSymbolicLink(data);
    if (data.isEmpty())
        return 0;
    // Any mode other than 1 and 3 ends up scanning the product's own library.
    const int scanMode = mode == 1 || mode == 3 ? 1 : 2;
    const char* patches = "Settings Library/Patches/Factory/";
    const char* sounds = "Soundsources/Factory/";
    int result = scanLibraryFolders(list, data.text(), patches, sounds, product.name.text(), scanMode, false);
    if (mode == 3) {
        const std::string expansions = joined(data.text(), "Cobalune/");
        // Appending keeps the records of the first scan. Its result is replaced, which loses
        // nothing, as scan mode 1 returns 1 both times.
        result = scanLibraryFolders(list, expansions.c_str(), patches, sounds, product.name.text(), scanMode,
                                    true);
    }
    return result;
}
