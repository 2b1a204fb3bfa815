/*
 * Holds an ordered list of piece entries for one drum type and reads, writes and copies them. An
 * entry may still be unresolved, with a null piece, so code that wants pieces has to step over
 * such entries. The kind is not stored but derived from the first resolved entry on each request.
 * readXml and copyFrom pass new entries through addPieceEntry, which takes ownership only when it
 * returns 1, so both delete what it refuses.
 */
#include "ADrumKitModule.h"

#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "XmlDocument.h"

#include <cstring>

ADrumKitModule::ADrumKitModule(const char* moduleName) : SoundSourceObject(moduleName), moduleAttributeText("") {}

ADrumKitModule::~ADrumKitModule() = default;

int ADrumKitModule::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeAttribute("ATTRIB_VALUE_DATA", moduleAttributeText.text());
    element.writeFloatAttribute("Level", level);
    element.endAttributes();
    for (int i = 0; i < getPieceEntryCount(); ++i)
        getPieceEntry(i)->writeXml(element);
    element.closeTag(className());
    return 1;
}

int ADrumKitModule::readXml(XmlElement& element)
{
    // Entries that are read join those already in the list, since nothing here clears it first.
    element.getAttribute("ATTRIB_VALUE_DATA", moduleAttributeText);
    // What the writer stores; the older name only when that is absent.
    if (!element.getFloatAttribute("Level", level))
        element.getFloatAttribute("VolumeLevel", level);
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "DrumKitSessionPieceWithNames") != 0)
            continue;
        auto* entry = new DrumKitSessionPieceWithNames();
        entry->readXml(child);
        if (!addPieceEntry(entry))
            delete entry;
    }
    return 1;
}

DrumKitSessionPieceWithNames* ADrumKitModule::getPieceEntry(int index) const
{
    return pieceEntries.at<DrumKitSessionPieceWithNames>(index);
}

int ADrumKitModule::addPieceEntry(DrumKitSessionPieceWithNames* entry)
{
    if (!entry)
        return 0;
    // An empty list skips the test, so the first resolved entry sets the kind. An unresolved entry
    // is accepted without a test.
    if (entry->piece && getPieceEntryCount() > 0 && entry->piece->moduleKind != getModuleKind())
        return 0;
    modified = 1;
    pieceEntries.addObject(entry, 0);
    return 1;
}

int ADrumKitModule::getModuleKind() const
{
    for (int i = 0; i < getPieceEntryCount(); ++i) {
        if (DrumKitSessionPiece* piece = getPieceEntry(i)->piece)
            return piece->moduleKind;
    }
    return -1;
}

int ADrumKitModule::countPieces() const
{
    int pieces = 0;
    for (int i = 0; i < getPieceEntryCount(); ++i)
        pieces += getPieceEntry(i)->piece ? 1 : 0;
    return pieces;
}

DrumKitSessionPiece* ADrumKitModule::getPiece(int n) const
{
    // n counts down on resolved entries alone: with resolved, unresolved, resolved, getPiece(1)
    // returns the third entry's piece.
    for (int i = 0; i < getPieceEntryCount(); ++i) {
        DrumKitSessionPiece* piece = getPieceEntry(i)->piece;
        if (piece && n-- == 0)
            return piece;
    }
    return nullptr;
}

void ADrumKitModule::removePiece(const DrumKitSessionPiece* piece)
{
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = getPieceEntryCount() - 1; i >= 0; --i) {
        if (getPieceEntry(i)->piece == piece)
            pieceEntries.removeObject(getPieceEntry(i), 1);
    }
    modified = 1;
}

void ADrumKitModule::clearPieces()
{
    pieceEntries.deleteAll();
    modified = 1;
}

void ADrumKitModule::copyFrom(const ADrumKitModule& other)
{
    // Without this test, clearPieces would delete the entries before they could be copied.
    if (&other == this)
        return;
    level = other.level;
    moduleAttributeText.copyFrom(other.moduleAttributeText);
    clearPieces();
    for (int i = 0; i < other.getPieceEntryCount(); ++i) {
        auto* copy = new DrumKitSessionPieceWithNames();
        copy->copyFrom(*other.getPieceEntry(i));
        if (!addPieceEntry(copy))
            delete copy;
    }
}
