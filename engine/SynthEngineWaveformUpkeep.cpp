// Upkeep of a layer's own waveforms and of the waveform files on disk: the
// rotation and the name of one waveform, the member list of a waveform
// bundle, and the pass that re-aligns the frames of every waveform file in a
// folder tree (also inside packed-folder archives, where the entry is
// overwritten in place).
//
// None of this runs on the audio thread.
#include "SynthEngine.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "StringList.h"
#include "TableWaveform.h"
#include "XmlDocument.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char kBundleListRoot[] = "WaveformBundle";
constexpr const char kWaveformExtension[] = ".mrvwf";

bool endsWith(const char* text, const char* suffix)
{
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// Overwrites the archive entry that held the frames. Only an entry of
// exactly one bundle's size is touched, so a mislabelled entry cannot spill
// into its neighbours; the seek, the write and the close are all checked.
bool overwriteArchiveEntry(const TableWaveform& w, const char* archivePath, uint64_t offset, int32_t entrySize)
{
    if (entrySize != TableWaveform::kBundleBytes)
        return false;
    std::FILE* file = std::fopen(archivePath, "r+b");
    if (!file)
        return false;
    bool ok = fseeko(file, off_t(offset), SEEK_SET) == 0 && w.writeTo(file);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// Replaces a plain waveform file in one step; the old file stays when any
// write fails. Only a file of exactly one bundle's size is rewritten, so
// bytes past the frames are never cut off.
bool replaceWaveformFile(const TableWaveform& w, const char* path)
{
    if (fileSize64(path) != uint64_t(TableWaveform::kBundleBytes))
        return false;
    SimpleString temporary;
    std::FILE* file = beginFileReplacement(path, temporary);
    if (!file)
        return false;
    const bool written = w.writeTo(file);
    return finishFileReplacement(file, temporary, path, written ? 1 : 0) == 1 && written;
}

// Reads one waveform file, re-aligns its frames and writes them back where
// they were read from; 1 when the file was rewritten.
int realignWaveformFile(const char* path)
{
    FileReader reader(path);
    if (!reader.isOpen())
        return 0;
    std::unique_ptr<TableWaveform> w(new TableWaveform);
    if (!w->readFrames(reader))
        return 0;
    logMessage("Re-aligning waveform file %s", path);
    w->alignFrames(0);
    // The file actually read: the archive holding the entry, or the target
    // of a link file (the link itself stays a link).
    SimpleString opened;
    uint64_t offset = 0;
    reader.location(&opened, &offset);
    const bool inArchive = reader.isInArchive();
    const int32_t entrySize = reader.archiveEntrySize();
    reader.close();
    const bool written = inArchive ? overwriteArchiveEntry(*w, opened.text(), offset, entrySize)
                                   : replaceWaveformFile(*w, opened.text());
    if (!written)
        logMessage("Waveform file %s was left as it was", path);
    return written ? 1 : 0;
}

// A folder listing without the second copy of a name that both a folder and
// its packed archive give.
void listOnce(const char* folder, StringList& names, int foldersOnly)
{
    StringList all;
    listFolder(folder, all, foldersOnly);
    for (int i = 0; i < all.count(); ++i)
        if (i == 0 || std::strcmp(all.textAt(i), all.textAt(i - 1)) != 0)
            names.addCString(all.textAt(i));
}

} // namespace

void SynthEngine::setWaveformRotation(int layer, int index, int samples)
{
    // Turning by whole cycles changes nothing, so the rotation is kept as a
    // position inside the cycle.
    const int position = ((samples % TableWaveform::kFrameLength) + TableWaveform::kFrameLength) %
                         TableWaveform::kFrameLength;
    alignWaveform(layer, index, position);
}

void SynthEngine::clearWaveformName(int layer, int index)
{
    PointerArray* list = waveformList(layer, -1);
    if (!list || index < 0 || index >= list->count())
        return;
    if (TableWaveform* w = static_cast<TableWaveform*>(list->at(index)))
        w->setName("");
}

bool SynthEngine::readWaveformBundleList(const char* path, StringList& names)
{
    names.freeAll();
    ArchiveXmlDocument document(SimpleString(path ? path : ""));
    XmlElement top;
    if (!path || !document.load(top))
        return false;
    XmlElement root;
    if (!top.nextChild(root) || root.name.compare(kBundleListRoot) != 0)
        return true;
    char key[16];
    for (int i = 0;; ++i) {
        std::snprintf(key, sizeof key, "wf%d", i);
        const char* name = nullptr;
        if (!root.getAttributeText(key, &name) || name == nullptr)
            break;
        names.addCString(name);
    }
    return true;
}

int SynthEngine::realignWaveformBundleFolder(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    int rewritten = 0;
    SimpleString path(SimpleString::reserve1024);
    StringList subfolders;
    listOnce(folder, subfolders, 1);
    for (int i = 0; i < subfolders.count(); ++i) {
        path.assign(folder);
        appendPathComponent(path, subfolders.textAt(i));
        rewritten += realignWaveformBundleFolder(path.text());
    }
    StringList entries;
    listOnce(folder, entries, 0);
    for (int i = 0; i < entries.count(); ++i) {
        if (!endsWith(entries.textAt(i), kWaveformExtension))
            continue;
        path.assign(folder);
        appendPathComponent(path, entries.textAt(i));
        rewritten += realignWaveformFile(path.text());
    }
    return rewritten;
}

int SynthEngine::realignWaveformBundles()
{
    SimpleString folder;
    getWavetableFolder(folder);
    return realignWaveformBundleFolder(folder.text());
}
