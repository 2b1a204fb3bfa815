/*
 * Keeps a drum kit's list of module entries and answers which piece, and which samples, a slot
 * should use. Entries that have no module set are passed over by the counts and lookups. A piece's
 * position is its entry's pieceStartingSlot plus its index in the module, counted separately for
 * each module kind; addModule keeps new entries from overlapping within a kind. Selection runs
 * from selectSamplesForSlot through findPiece to the piece's own selectSamples. Reading fills the
 * list directly, while copying goes through addModule.
 */
#include "BDrumKit.h"

#include "ADrumKitModule.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSlots.h"
#include "SampleChoiceList.h"
#include "XmlDocument.h"

#include <cstdlib>
#include <cstring>
#include <string>

BDrumKit::BDrumKit(const char* kitName) : SoundSourceObject(kitName)
{
    modified = 1;
}

BDrumKit::~BDrumKit() = default;

// Attributes have to be written before endAttributes and the module entries after it, because the
// entries are child elements. readXml looks for the same names, PreferredModule-0 to
// PreferredModule-5, so both loops must change together.
int BDrumKit::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.text());
    for (int i = 0; i < 6; ++i)
        element.writeSuffixedIntAttribute("PreferredModule-", std::to_string(i).c_str(), preferredModules[i]);
    element.endAttributes();
    for (int i = 0; i < getModuleEntryCount(); ++i)
        getModuleEntry(i)->writeXml(element);
    element.closeTag(className());
    return 1;
}

int BDrumKit::readXml(XmlElement& element)
{
    element.getAttribute("ATTRIB_VALUE_DATA", attributeText);
    for (int i = 0; i < 6; ++i)
        element.getSuffixedIntAttribute("PreferredModule-", std::to_string(i).c_str(), preferredModules[i]);
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "DrumKitModuleWithNames") != 0)
            continue;
        // A read entry goes straight into the list, not through addModule, which would refuse one
        // whose module is not set. No overlap test is made here either. An entry that fails to
        // read is dropped and reading goes on with the next child.
        auto* entry = new DrumKitModuleWithNames();
        if (entry->readXml(child))
            moduleEntries.addObject(entry, 0);
        else
            delete entry;
    }
    return 1;
}

DrumKitModuleWithNames* BDrumKit::getModuleEntry(int index) const
{
    return moduleEntries.at<DrumKitModuleWithNames>(index);
}

int BDrumKit::addModule(DrumKitModuleWithNames* entry, int position, int replace)
{
    if (!entry || !entry->module)
        return 0;
    const int pieces = entry->module->countPieces();
    const int kind = entry->module->getModuleKind();
    // A negative position means "after the last placed piece of this kind". With entries at 0
    // holding 5 pieces and at 5 holding 3, the ends are 5 and 8, so the new entry starts at 8.
    // Gaps between entries are not filled.
    if (position < 0) {
        // Starting slots come from files: sums are taken in 64 bits.
        long long end = 0;
        for (int i = 0; i < getModuleEntryCount(); ++i) {
            DrumKitModuleWithNames* placed = getModuleEntry(i);
            if (placed->module && placed->module->getModuleKind() == kind) {
                long long placedEnd = static_cast<long long>(placed->pieceStartingSlot) + placed->module->countPieces();
                if (placedEnd > end)
                    end = placedEnd;
            }
        }
        position = end > 0x7fffffff ? 0x7fffffff : static_cast<int>(end);
        // The largest end overlaps nothing unless it was cut to the int limit above. With replace
        // off, even that case can only refuse the new entry and never removes a placed one.
        replace = 0;
    }
    // Set before the overlap test, so an entry that is refused goes back to the caller with this
    // starting slot.
    entry->pieceStartingSlot = position;
    DrumKitModuleWithNames* overlapping = nullptr;
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        DrumKitModuleWithNames* placed = getModuleEntry(i);
        if (!placed->module || placed->module->getModuleKind() != kind)
            continue;
        long long start = placed->pieceStartingSlot;
        // Both ranges include their start and exclude their end. A module at 4 with 3 pieces takes
        // 4 to 6; a new one at 6 with 2 pieces overlaps, since 4 < 8 and 6 < 7, while one at 7
        // does not.
        if (start < static_cast<long long>(position) + pieces && position < start + placed->module->countPieces())
            overlapping = placed;
    }
    if (overlapping) {
        if (!replace)
            return 0;
        moduleEntries.removeObject(overlapping, 1);
    }
    modified = 1;
    moduleEntries.addObject(entry, 0);
    return 1;
}

void BDrumKit::removeModule(const ADrumKitModule* module)
{
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        if (getModuleEntry(i)->module == module) {
            moduleEntries.removeObject(getModuleEntry(i), 1);
            // The loop stops at the first match, so a module placed twice loses one entry per
            // call, and the indexes are not used after the list has changed.
            break;
        }
    }
    modified = 1;
}

void BDrumKit::clearModules()
{
    moduleEntries.deleteAll();
    modified = 1;
}

void BDrumKit::copyFrom(const BDrumKit& other)
{
    // Without this test, copying a kit onto itself would delete the very entries it is about to
    // read.
    if (&other == this)
        return;
    moduleEntries.deleteAll();
    folder.copyFrom(other.folder);
    copySourceFieldsFrom(other);
    for (int i = 0; i < 6; ++i)
        preferredModules[i] = other.preferredModules[i];
    for (int i = 0; i < other.getModuleEntryCount(); ++i) {
        auto* copy = new DrumKitModuleWithNames();
        copy->copyFrom(*other.getModuleEntry(i));
        // Passing -1 gives the copies new starting slots, packed in list order within each kind:
        // entries of 4 pieces at 0 and at 10 end up at 0 and 4. A copy without a module is
        // refused, still belongs to this function and is deleted here.
        if (!addModule(copy, -1, 1))
            delete copy;
    }
    modified = 1;
}

int BDrumKit::countModules(int kind) const
{
    int modules = 0;
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        ADrumKitModule* module = getModuleEntry(i)->module;
        if (module && (kind == -1 || module->getModuleKind() == kind))
            ++modules;
    }
    return modules;
}

ADrumKitModule* BDrumKit::getModule(int n, int kind) const
{
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        ADrumKitModule* module = getModuleEntry(i)->module;
        // The countdown runs only when the module is set and of the right kind, so n counts
        // matching modules alone. It uses the same test as countModules, whose result is therefore
        // the first n that gives null.
        if (module && (kind == -1 || module->getModuleKind() == kind) && n-- == 0)
            return module;
    }
    return nullptr;
}

int BDrumKit::countPieces() const
{
    int pieces = 0;
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        if (ADrumKitModule* module = getModuleEntry(i)->module)
            pieces += module->countPieces();
    }
    return pieces;
}

// Counts through the modules in list order and ignores pieceStartingSlot, so n is not a position
// as findPiece means it. With modules of 3 and 5 pieces, n = 4 becomes 1 after the first and gives
// piece 1 of the second.
DrumKitSessionPiece* BDrumKit::getPiece(int n) const
{
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        ADrumKitModule* module = getModuleEntry(i)->module;
        if (!module)
            continue;
        int pieces = module->countPieces();
        if (n < pieces)
            return module->getPiece(n);
        n -= pieces;
    }
    return nullptr;
}

void BDrumKit::setPreferredModule(int index, int value)
{
    if (index >= 0 && index < 6)
        preferredModules[index] = value;
}

int BDrumKit::getPreferredModule(int index) const
{
    return index >= 0 && index < 6 ? preferredModules[index] : 0;
}

DrumKitSessionPiece* BDrumKit::findPiece(int position, int pieceKind, int moduleKind,
                                         ADrumKitModule** outModule) const
{
    DrumKitSessionPiece* firstPiece = nullptr;       // any kind, the first met
    ADrumKitModule* firstModule = nullptr;
    DrumKitSessionPiece* nearestPiece = nullptr;     // of the piece kind, or nearest to it
    ADrumKitModule* nearestModule = nullptr;
    long long nearestDifference = -1;
    for (int i = 0; i < getModuleEntryCount(); ++i) {
        DrumKitModuleWithNames* entry = getModuleEntry(i);
        ADrumKitModule* module = entry->module;
        if (!module || module->getModuleKind() != moduleKind)
            continue;
        for (int j = 0; j < module->countPieces(); ++j) {
            DrumKitSessionPiece* piece = module->getPiece(j);
            bool atPosition = static_cast<long long>(entry->pieceStartingSlot) + j == position;
            // Position and piece kind must both fit for an immediate return. A piece of another
            // kind at the position does not end the search; it only competes as nearest.
            if (pieceKind == -1 || piece->pieceKind == pieceKind) {
                if (atPosition) {
                    if (outModule)
                        *outModule = module;
                    return piece;
                }
            }
            if (!firstPiece) {
                firstPiece = piece;
                firstModule = module;
            }
            // A piece of the wanted kind at another position has difference 0 and beats all other
            // kinds. Ties keep the first met: for kind 5, pieces of kinds 3 and 7 both differ by
            // 2, so the earlier one stays. For pieceKind -1 this result is not used.
            long long difference = std::llabs(static_cast<long long>(piece->pieceKind) - pieceKind);
            if (nearestDifference < 0 || difference < nearestDifference) {
                nearestDifference = difference;
                nearestPiece = piece;
                nearestModule = module;
            }
        }
    }
    DrumKitSessionPiece* result = pieceKind == -1 ? firstPiece : nearestPiece;
    if (outModule)
        *outModule = pieceKind == -1 ? firstModule : nearestModule;
    return result;
}

void BDrumKit::selectSamplesForSlot(int slot, int pieceKind, int position, int velocity,
                                    SampleChoiceList* choiceList, DrumKitSessionPiece** outPiece,
                                    int loadedOnly) const
{
    if (!choiceList)
        return;
    // Cleared before the search, so the caller finds no choices of an earlier call when no piece
    // is found.
    choiceList->resetForChoices();
    slot = slot < 0 ? 0 : (slot > 127 ? 127 : slot);
    position = position < 0 ? 0 : (position > 20 ? 20 : position);
    velocity = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);
    DrumKitSessionPiece* piece = findPiece(position, pieceKind, pieceTypeForSlot(slot), nullptr);
    if (outPiece)
        *outPiece = piece;
    if (!piece)
        return;
    piece->selectSamples(roundRobinMode, velocity, slot, loadedOnly, *choiceList, -1, 0, 1, 0, nullptr);
    // If the slot gave no samples and the kit allows the fallback, the same piece is asked again
    // with -1 in place of the slot.
    if (choiceList->count() == 0 && firstBundleFallback)
        piece->selectSamples(roundRobinMode, velocity, -1, loadedOnly, *choiceList, -1, 0, 1, 0, nullptr);
}
