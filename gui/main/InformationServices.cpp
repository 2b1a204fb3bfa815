// The window's services around the product's factory data: the reset to factory
// settings, the factory inventory and the library version list of the information
// page. All run on the main thread.
#include "InformationServices.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "InformationPane.h"
#include "LibraryVersions.h"
#include "MasterPane.h"
#include "MemoryUtilities.h"
#include "NoteNames.h"
#include "PathTexts.h"
#include "SampledInstrument.h"
#include "ScrollingPanes.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cctype>
#include <cstdint>

namespace {

constexpr int kLeft = 0;

// Adds up the sizes of the files below the folder whose names end in "db".
std::uint64_t archiveBytes(const char* folder)
{
    // Only the archives are summed, in 64 bits, so the result is the packed size and not that of
    // every file in the folder. With no match the loop is skipped and the total stays 0.
    StringList archives;
    findFilesBySuffix(folder, "db", archives);
    std::uint64_t total = 0;
    for (int i = 0; i < archives.count(); ++i)
        total += fileSize64(archives.textAt(i));
    return total;
}

void setRow(TextTablePane* table, int row, const SimpleString& text)
{
    if (table)
        table->addCell(row, 0, text.text(), kLeft);
}

} // namespace

// A record named "Lib" with patches version "1.2" and sound-sources version "1.0" gives "Lib
// Patches v1.2" and "Lib Soundsources v1.0". With a patches version of "beta" the first line is
// just "Lib beta".
void libraryVersionLines(const LibraryVersionRecord& record, SimpleString& patchesLine,
                         SimpleString& soundSourcesLine)
{
    patchesLine.assign(record.name);
    patchesLine.append(" ");
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold. An empty version begins with its terminator, which is no digit, so the line ends after
    // the name and the space.
    if (std::isdigit(static_cast<unsigned char>(record.patchesVersion[0])))
        patchesLine.append("Patches v");
    patchesLine.append(record.patchesVersion);
    // Cleared first because listLibraryVersions passes the same two strings for each library; a
    // line left from the previous one would otherwise be listed again.
    soundSourcesLine.assign("");
    if (record.soundSourceVersion[0]) {
        soundSourcesLine.assign(record.name);
        soundSourcesLine.append(" Soundsources v");
        soundSourcesLine.append(record.soundSourceVersion);
    }
}

// Copies two factory templates over the user's files after a confirmation; any answer but 1 leaves
// the disk untouched. The two copies are independent: a failure in the first shows its own notice
// and clears success, yet the second is still tried, so a reset can be partly done. The closing
// notice appears only when both went through.
void MasterPane::resetToFactory()
{
    QuestionBox question(0);
    if (question.askCaution("This will restore the factory settings. This will overwrite your default data and your "
                            "user preferences. Proceed?")
        != 1)
        return;
    if (!engine_)
        return;
    bool success = true;
    SimpleString suffix;
    // Only the suffix is wanted, to complete the name of the multi template below; the other
    // results are declined with null.
    engine_->getProductInfo(nullptr, nullptr, &suffix, nullptr, nullptr);
    SimpleString defaults;
    engine_->getDataFolder(defaults);
    appendPathComponent(defaults, "Defaults");
    // Both templates are read from "Factory" below "Defaults". The settings copy is written to
    // "Defaults" itself, while the engine names the target of the multi.
    SimpleString factory(defaults);
    appendPathComponent(factory, "Factory");

    SimpleString multi(factory);
    SimpleString multiName("default factory.mlt_");
    multiName.append(suffix);
    appendPathComponent(multi, multiName.text());
    if (pathExists(multi.text())) {
        SimpleString userMulti;
        engine_->getDefaultMultiPath(userMulti, 0);
        if (!copyFile(multi.text(), userMulti.text(), 1)) {
            showNotice("Your default data is write-protected.  Cannot reset.", "Notice");
            success = false;
        }
    } else {
        SimpleString text;
        text.appendFormat("Cannot find factory default data at %s", multi.text());
        showNotice(text.text(), "Notice");
        success = false;
    }

    SimpleString settings(factory);
    appendPathComponent(settings, "User Settings Factory.xml");
    if (pathExists(settings.text())) {
        SimpleString userSettings(defaults);
        appendPathComponent(userSettings, "User Settings.xml");
        if (!copyFile(settings.text(), userSettings.text(), 1)) {
            showNotice("Your user preference file is write-protected.  Cannot reset.", "Notice");
            success = false;
        }
    } else {
        SimpleString text;
        text.appendFormat("Cannot find factory user preference file at %s", settings.text());
        showNotice(text.text(), "Notice");
        success = false;
    }

    // Gone even after a failure above; a missing template is no error.
    SimpleString learn;
    engine_->getMidiLearnFolder(learn, 1);
    deleteFile(learn.text());

    if (success)
        showNotice("Your preferences and default data have been reset to factory defaults.  This will take effect "
                   "the next time you instantiate this plugin",
                   "Notice");
}

FactoryInventory takeFactoryInventory(const char* dataFolder, const char* suffix)
{
    FactoryInventory inventory;
    SimpleString sounds(dataFolder ? dataFolder : "");
    appendPathComponent(sounds, "Soundsources/Factory");
    inventory.soundSources = std::uint64_t(countFilesWithExtension(sounds.text(), "zmap"));
    inventory.soundSourceBytes = archiveBytes(sounds.text());
    SimpleString patches(dataFolder ? dataFolder : "");
    appendPathComponent(patches, "Settings Library/Patches/Factory");
    // The extension depends on the product: a suffix of "abc" counts files with the extension
    // "prt_abc".
    SimpleString extension("prt_");
    extension.append(suffix ? suffix : "");
    inventory.patches = std::uint64_t(countFilesWithExtension(patches.text(), extension.text()));
    inventory.patchBytes = archiveBytes(patches.text());
    return inventory;
}

void inventoryRows(const FactoryInventory& inventory, const char* sampleFolder, SimpleString (&rows)[kInventoryRows])
{
    // The rows are extended with appendFormat below, so whatever the caller left in them has to go
    // first. Row 4 gets no text afterwards and so stays empty.
    for (SimpleString& row : rows)
        row.assign("");
    rows[0].appendFormat("Number of factory soundsources = %s  ", formatThousands(inventory.soundSources));
    rows[1].appendFormat("Total size of factory soundsource DBs = %s ", formatThousands(inventory.soundSourceBytes));
    rows[2].appendFormat("Number of factory patches = %s  ", formatThousands(inventory.patches));
    rows[3].appendFormat("Total size of factory patch DBs = %s ", formatThousands(inventory.patchBytes));
    rows[5].appendFormat("MORVA folder is    %s ", sampleFolder ? sampleFolder : "");
}

void MasterPane::showFactoryInventory(InformationPane* page)
{
    // Counting walks the data folders, so it is done once for a page; later calls end here. The
    // mark is set before the scan begins.
    if (!page || page->inventoryDone())
        return;
    page->setInventoryDone(true);
    SimpleString data, suffix;
    if (engine_) {
        engine_->getDataFolder(data);
        engine_->getProductInfo(nullptr, nullptr, &suffix, nullptr, nullptr);
    }
    // Where the data-folder link leads.
    SimpleString morva;
    sampleDataFolder(morva);
    SimpleString rows[kInventoryRows];
    inventoryRows(takeFactoryInventory(data.text(), suffix.text()), morva.text(), rows);
    // Row 4 gets no cell at all, which leaves a gap between the figures and the sample folder.
    for (int row = 0; row < kInventoryRows; ++row)
        if (row != 4)
            setRow(page->inventoryList(), row, rows[row]);
}

void MasterPane::listLibraryVersions(const char* version, const char* heading)
{
    InformationPane* page = informationPane();
    TextTablePane* table = page ? page->libraryList() : nullptr;
    if (!table)
        return;
    // The next free row. A heading takes row 0 and leaves row 1 blank: with a heading, a version
    // and one library that has both lines, the cells land in rows 0, 2, 3 and 4. Without a heading
    // the entries start at row 0.
    int row = 0;
    if (heading) {
        table->addCell(0, 0, heading, kLeft);
        row = 2;
    }
    if (version)
        table->addCell(row++, 0, version, kLeft);
    // The check comes this late so that the heading and the version are listed even without an
    // engine.
    if (!engine_)
        return;
    LibraryVersionList libraries;
    engine_->listFactoryLibraries(libraries, 0);
    SimpleString patchesLine, soundSourcesLine;
    for (int i = 0; i < libraries.count(); ++i) {
        libraryVersionLines(libraries.recordAt(i), patchesLine, soundSourcesLine);
        // The sound-sources line goes above the patches line. The row advances only when a cell is
        // added, so a library without sound sources leaves no hole.
        for (const SimpleString* line : {&soundSourcesLine, &patchesLine})
            if (!line->isEmpty() && line->text()[0])
                table->addCell(row++, 0, line->text(), kLeft);
    }
}
