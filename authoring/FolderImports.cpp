// The EXS folder imports: an articulation folder (layers, then articulation
// groups, then round-robin folders of one EXS file each), and the separate
// and multichannel folders whose EXS files name their round robin and
// sublayer. Every EXS file goes through the outside converter into the zone
// table; the instruments are then built from the table.
#include "ConversionJob.h"
#include "SampleNameRules.h"
#include "VelocityLayerCheck.h"

#include "DiskQueries.h"
#include "PathTexts.h"
#include "SampledInstrument.h"
#include "StringList.h"

#include <algorithm>
#include <string>

namespace {

// The zone table has a fixed size: a source that needs more is refused whole
// rather than converted in part.
bool folderImportFits(int count, int room, const char* what, SimpleString* messages)
{
    // A count equal to the room still passes: with room for 4, a count of 4 goes on and 5 is
    // refused with a message.
    if (count <= room)
        return true;
    messages->appendFormat("too many %s: %d (at most %d)\n", what, count, room);
    return false;
}

} // namespace

// Checks the whole folder tree before it converts the first EXS file, then converts and builds one
// group at a time. It returns at the first failure, and the instruments built for earlier groups
// are not undone here.
std::int32_t ConversionJob::convertArticulationFolder()
{
    if (!library && !openDestinationLibrary())
        return kPhaseFailed;
    packFolders.clear();
    // sourceCopy and layerNames stay set for the rest of the run, because convertArticulationGroup
    // builds its folder paths from them again.
    sourceCopy.copyFrom(sourcePath);
    layerNames.clear();
    listFolder(sourceCopy.text(), layerNames, 1);
    if (layerNames.count() == 0) {
        messages->append("No Audio subfolders found under selected Vexo EXS folder");
        return kPhaseFailed;
    }
    // The groups of the first layer are the reference list: the other layers are compared with it,
    // and its order gives each group its index.
    groupNames.clear();
    const std::string firstLayer = std::string(sourceCopy.text()) + "/" + layerNames.textAt(0);
    listFolder(firstLayer.c_str(), groupNames, 1);
    if (groupNames.count() == 0) {
        messages->append("No Artic. Group subfolders found under layer folder");
        return kPhaseFailed;
    }
    // Starts at 1 because layer 0 supplied the reference list.
    for (int layer = 1; layer < layerNames.count(); ++layer) {
        StringList groups;
        listFolder((std::string(sourceCopy.text()) + "/" + layerNames.textAt(layer)).c_str(), groups, 1);
        // Equal counts and every name found in the reference mean the same set, since one folder
        // cannot hold a name twice. Order does not matter: against A and B, a layer with B and A
        // passes, one with A and C fails at C, and one with A alone fails on the count.
        bool same = groups.count() == groupNames.count();
        for (int g = 0; same && g < groups.count(); ++g)
            same = groupNames.indexOf(groups.textAt(g)) >= 0;
        if (!same) {
            messages->append("layers dont all have same Artic Groups");
            return kPhaseFailed;
        }
    }
    if (!folderImportFits(layerNames.count(), kLayers, "layers", messages) ||
        !folderImportFits(groupNames.count(), kGroups, "groups", messages))
        return kPhaseFailed;
    // Each pair of layer and group has its own round-robin folders, so each is counted: 2 layers
    // with 3 groups make 6 folders to look at. This pass is separate from the conversion so that
    // an oversized folder is refused before the table receives a zone.
    for (int layer = 0; layer < layerNames.count(); ++layer)
        for (int g = 0; g < groupNames.count(); ++g) {
            const std::string groupFolder = std::string(sourceCopy.text()) + "/" + layerNames.textAt(layer) + "/" +
                                            groupNames.textAt(g);
            if (!folderImportFits(countSubfolders(groupFolder.c_str()), kRoundRobins, "round robins", messages))
                return kPhaseFailed;
        }
    copyLastPathComponent(sourceCopy.text(), instrumentFolderName);

    // The index g ties the two steps together: the zones are converted under it and the instrument
    // is then built from it, so conversion must come first.
    for (int g = 0; g < groupNames.count(); ++g) {
        const std::string groupName = groupNames.textAt(g);
        convertArticulationGroup(g, groupName.c_str());
        // A source folder "Guitar" with a group "Mute" gives the instrument "Guitar Mute".
        const std::string instrumentName = std::string(instrumentFolderName.text()) + " " + groupName;
        SampledInstrument* instrument = buildGroupInstrument(instrumentName.c_str(), g);
        if (!instrument)
            return kPhaseFailed;
        // Remarks go to messages and do not stop the loop; the return value is settled once, after
        // the last group.
        checkVelocityLayers(instrument, *messages);
    }
    return remarksResult();
}

// Converts one group across all the layers. The group name picks the folder on disk, while the
// group index is what goes on to the conversion.
std::int32_t ConversionJob::convertArticulationGroup(int group, const char* groupName)
{
    for (int layer = 0; layer < layerNames.count(); ++layer) {
        const std::string folder = std::string(sourceCopy.text()) + "/" + layerNames.textAt(layer) + "/" + groupName;
        // The round-robin folders are read as RR1, RR2, ... up to the count of
        // subfolders, whatever the subfolders are called.
        const int roundRobins = std::min(countSubfolders(folder.c_str()), static_cast<int>(kRoundRobins));
        for (int rr = 0; rr < roundRobins; ++rr)
            convertRoundRobinFolder(group, groupName, folder.c_str(), layer, rr);
    }
    return kPhaseDone;
}

// The chosen sublayer names take the place of the layers, and all EXS files of the folder end up
// in one instrument, built as group 0.
std::int32_t ConversionJob::convertSublayerFolder(const StringList* sublayerNames, bool multichannel,
                                                  StringList* assignments)
{
    channelAssignments = assignments;
    if (multichannel)
        importMode = kImportMultichannel;
    if (!library && !openDestinationLibrary())
        return kPhaseFailed;
    packFolders.clear();
    sourceCopy.copyFrom(sourcePath);
    layerNames.clear();
    // A null list leaves layerNames empty and so meets the same refusal as an empty one.
    if (sublayerNames)
        for (int i = 0; i < sublayerNames->count(); ++i)
            layerNames.addCString(sublayerNames->textAt(i));
    if (layerNames.count() == 0) {
        messages->append("No sublayer names selected in GUI menus");
        return kPhaseFailed;
    }
    if (!folderImportFits(layerNames.count(), kLayers, "layers", messages))
        return kPhaseFailed;
    copyLastPathComponent(sourceCopy.text(), instrumentFolderName);
    // A group name that is already there is kept; otherwise the folder name becomes the name of
    // the single group.
    if (groupNames.count() == 0)
        groupNames.addCopy(instrumentFolderName);
    // This call also converts the files, so it must succeed before the instrument is built from
    // their zones.
    if (checkSublayerExsNames(0, instrumentFolderName.text()) == kPhaseFailed)
        return kPhaseFailed;
    SampledInstrument* instrument = buildSublayerInstrument(instrumentFolderName.text(), 0);
    if (!instrument)
        return kPhaseFailed;
    checkVelocityLayers(instrument, *messages);
    return remarksResult();
}

// Checks and converts in one pass over the folder: a file refused late comes after earlier files
// were converted, so the caller must not build an instrument on failure.
std::int32_t ConversionJob::checkSublayerExsNames(int group, const char* instrumentName)
{
    StringList entries;
    listFolder(sourceCopy.text(), entries, 0);
    int exsFiles = 0;
    int highest = -1;
    for (int i = 0; i < entries.count(); ++i) {
        const std::string entry = entries.textAt(i);
        const std::string path = std::string(sourceCopy.text()) + "/" + entry;
        if (isFolder(path.c_str()))
            continue;
        const char* extension = pathExtension(path.c_str());
        // The null test comes first because a std::string cannot be made from a null pointer.
        if (!extension || std::string(extension) != "exs")
            continue;
        ++exsFiles;
        std::int32_t roundRobin = 0, sublayer = 1;
        if (!checkSublayerExsName(entry.c_str(), instrumentName, layerNames.count(), importMode, roundRobin,
                                  sublayer, *messages))
            return kPhaseFailed;
        // roundRobin counts from 0, so index 3 needs room for 4.
        if (!folderImportFits(roundRobin + 1, kRoundRobins, "round robins", messages))
            return kPhaseFailed;
        // One multichannel file holds all the sublayers, so it is converted once for each layer: 3
        // names and 2 files make 6 conversions. Setting highest to the layer count lets the
        // comparison at the end pass.
        if (importMode == kImportMultichannel) {
            for (int layer = 0; layer < layerNames.count(); ++layer)
                convertSublayerExsFile(group, instrumentName, path.c_str(), layer, roundRobin);
            highest = std::max(highest, layerNames.count());
        } else {
            // Sublayers count from 1 and layers from 0, so sublayer 2 goes to layer 1.
            convertSublayerExsFile(group, instrumentName, path.c_str(), sublayer - 1, roundRobin);
            highest = std::max(highest, static_cast<int>(sublayer));
        }
    }
    if (exsFiles == 0) {
        messages->append("No EXS files found.");
        return kPhaseFailed;
    }
    if (highest >= 2 && importMode == kImportWithoutSublayer) {
        messages->append("Some EXS file names have SL in name, others do not.  Must all either have SL or not");
        return kPhaseFailed;
    }
    // Three chosen names with files that reach only sublayer 2 are refused here.
    if (highest != layerNames.count()) {
        messages->appendFormat("Sublayer mismatch:  %d sublayers in Import GUI; but %d sublayers in EXS data",
                               layerNames.count(), highest);
        return kPhaseFailed;
    }
    return kPhaseDone;
}
