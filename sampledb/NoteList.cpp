#include "NoteList.h"

#include "XmlDocument.h"

#include <cstring>

SmallNoteList::SmallNoteList()
{
    attachBuffer(smallItems_, static_cast<int>(sizeof(NoteItem)), kCapacity, 0);
}

SmallNoteList::SmallNoteList(const SmallNoteList& other) : SmallNoteList()
{
    copyFrom(other);
}

SmallNoteList& SmallNoteList::operator=(const SmallNoteList& other)
{
    copyFrom(other);
    return *this;
}

NoteItem* SmallNoteList::itemAt(int index) const
{
    return static_cast<NoteItem*>(elementAt(index));
}

bool SmallNoteList::addNote(int note, int velocity, int octave)
{
    const NoteItem item{note, velocity, octave};
    return add(&item) != nullptr;
}

NoteList::NoteList()
{
    // The large buffer replaces the small one; the small list is empty, so
    // nothing is carried over.
    attachBuffer(items_, static_cast<int>(sizeof(NoteItem)), kCapacity, 0);
}

NoteList::NoteList(const NoteList& other) : NoteList()
{
    copyFrom(other);
}

NoteList& NoteList::operator=(const NoteList& other)
{
    copyFrom(other);
    return *this;
}

bool NoteList::containsInRange(int lowNote, int highNote, int lowVelocity, int highVelocity) const
{
    for (int i = 0; i < count(); ++i) {
        const NoteItem* item = itemAt(i);
        if (item->note >= lowNote && item->note <= highNote && item->velocity >= lowVelocity
            && item->velocity <= highVelocity)
            return true;
    }
    return false;
}

void NoteList::readWriteXml(XmlElement& element, bool write)
{
    if (write) {
        for (int i = 0; i < count(); ++i) {
            const NoteItem* item = itemAt(i);
            element.openTag("PV");
            element.writeIntAttribute("P", item->note);
            element.writeIntAttribute("V", item->velocity);
            element.endAttributes();
            element.closeTag("PV");
        }
        return;
    }
    clear();
    XmlElement child;
    const int missing = -1;
    while (element.nextChild(child)) {
        if (child.name.compare("PV") != 0)
            continue;
        int note = -1;
        int velocity = -1;
        child.getIntAttribute("P", note, &missing);
        child.getIntAttribute("V", velocity, &missing);
        addNote(note, velocity, 0);
    }
}

int NoteList::countStoredNotes(const XmlElement& element)
{
    return element.countChildren("PV");
}
