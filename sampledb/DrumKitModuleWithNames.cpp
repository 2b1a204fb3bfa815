/*
 * Saves and restores a kit's module reference as one element: the starting slot as an attribute,
 * the two names in a child. The resolved pointer is neither written nor touched by reading, so it
 * has to be resolved again from the names.
 */
#include "DrumKitModuleWithNames.h"

#include "NamePaths.h"
#include "XmlDocument.h"

#include <cstring>

DrumKitModuleWithNames::DrumKitModuleWithNames() : moduleName(""), libraryName("") {}

DrumKitModuleWithNames::~DrumKitModuleWithNames() = default;

int DrumKitModuleWithNames::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("PieceStartingSlot", pieceStartingSlot);
    element.endAttributes();
    writeNamePair(element, kModuleNamePathTag, moduleName, libraryName);
    element.closeTag(className());
    return 1;
}

int DrumKitModuleWithNames::readXml(XmlElement& element)
{
    element.getIntAttribute("PieceStartingSlot", pieceStartingSlot);
    XmlElement child;
    // Children with another tag are passed over; of several matching ones the last is read last.
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), kModuleNamePathTag) == 0)
            readNamePair(child, kModuleNamePathTag, moduleName, libraryName);
    }
    return 1;
}

void DrumKitModuleWithNames::copyFrom(const DrumKitModuleWithNames& other)
{
    copyIdentityFrom(other);
    // Only the pointer is copied: both references then share one module object.
    module = other.module;
    moduleName.copyFrom(other.moduleName);
    libraryName.copyFrom(other.libraryName);
    pieceStartingSlot = other.pieceStartingSlot;
}
