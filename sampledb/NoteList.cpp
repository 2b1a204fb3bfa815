/*
 * Fills and reorders note lists in storage that belongs to the object. Each constructor attaches
 * its class's buffer before anything is added, and the copy constructors run the default one
 * first, so a copy never points into its source. Sorting and inversion change the items in place;
 * the rebuilding methods copy them to a stack array, clear the list and add them again in the new
 * order. Those rebuilds go by position, so their pitch patterns need a list already sorted by
 * note.
 */
#include "NoteList.h"

#include "XmlDocument.h"

#include <algorithm>
#include <cstdlib>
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
    // add answers null when the list is full, which becomes false here.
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

void NoteList::sortByNote()
{
    NoteItem* first = itemAt(0);
    // An empty list has no first item to sort from.
    if (first == nullptr)
        return;
    std::sort(first, first + count(), [](const NoteItem& a, const NoteItem& b) { return a.note < b.note; });
}

void NoteList::invertByOctaves(int n)
{
    const int c = count();
    if (n == 0 || c == 0 || elementSize() != static_cast<int>(sizeof(NoteItem)))
        return;
    sortByNote();
    // After the reversal index 0 is the highest note, so the loop below can start at the front for
    // both directions.
    if (n < 0)
        reverse();
    NoteItem* items = itemAt(0);
    const int steps = std::abs(n);
    for (int i = 0; i < steps; ++i) {
        const int b = i % c;
        // Adding c keeps the index from going negative: for b = 0 it yields the last item.
        const int before = (b + c - 1) % c;
        if (n > 0) {
            const int d = items[before].note - items[b].note;
            // Raises the note by just enough octaves to pass its predecessor. For 60 64 67 the
            // first step has d = 7 and adds 12, giving 72; the second has d = 72 - 64 = 8 and
            // gives 76. An exact octave, d = 12, adds 24, so the two never coincide.
            items[b].note += d - d % 12 + 12;
        } else {
            const int d = items[b].note - items[before].note;
            // The mirror case: 67 64 60 has d = 67 - 60 = 7, so 67 drops by 12 to 55, below 60.
            items[b].note -= (d / 12) * 12 + 12;
        }
    }
}

int NoteList::expandOctaves(int n, int index)
{
    const int c = count();
    if (c > 0 && elementSize() == static_cast<int>(sizeof(NoteItem))) {
        if (n > 1) {
            // c is the count before the expansion, so appended copies are not copied again. With n
            // = 3, note 60 gains 72 (octave 1) and 84 (octave 2).
            for (int k = 1; k < n; ++k)
                for (int i = 0; i < c; ++i) {
                    const NoteItem item = *itemAt(i);
                    if (!addNote(item.note + 12 * k, item.velocity, k))
                        break;
                }
        } else if (n < -1) {
            // Rebuilt from a copy of the items present at the start.
            NoteItem original[kCapacity];
            std::memcpy(original, itemAt(0), sizeof(NoteItem) * static_cast<size_t>(c));
            // The copies go between the originals, so the list is refilled from the start: 60 64
            // with n = -2 becomes 60 72 64 76.
            clear();
            for (int i = 0; i < c; ++i)
                for (int j = 0; j < -n; ++j)
                    addNote(original[i].note + 12 * j, original[i].velocity, j);
        }
    }
    // Looked up after the expansion, so index may refer to a copy.
    const NoteItem* item = itemAt(index);
    return item ? item->octave : 0;
}

void NoteList::stairs(bool up)
{
    const int c = count();
    if (c < 2 || elementSize() != static_cast<int>(sizeof(NoteItem)))
        return;
    // Two items need their own case, since the formula below would give 2 * 2 - 4 = 0 outputs and
    // empty the list.
    if (c == 2) {
        if (!up)
            reverse();
        return;
    }
    NoteItem original[kCapacity];
    std::memcpy(original, itemAt(0), sizeof(NoteItem) * static_cast<size_t>(c));
    // From 163 items on this exceeds the 321 places, and the surplus is dropped by add.
    const int outputs = (c % 2 == 1) ? 2 * c - 3 : 2 * c - 4;
    clear();
    int index = up ? 0 : c - 1;
    const int first = up ? 2 : -2;
    const int second = up ? -1 : 1;
    for (int k = 0; k < outputs; ++k) {
        if (index < 0 || index >= c)
            break;
        add(&original[index]);
        // Steps alternate between two forward and one back. Four items going up visit 0 2 1 3,
        // going down 3 1 2 0.
        index += (k % 2 == 0) ? first : second;
    }
}

void NoteList::join()
{
    const int c = count();
    if (c < 2 || elementSize() != static_cast<int>(sizeof(NoteItem)))
        return;
    NoteItem original[kCapacity];
    std::memcpy(original, itemAt(0), sizeof(NoteItem) * static_cast<size_t>(c));
    clear();
    int low = 0;
    int high = c - 1;
    // Both ends move inward and use each item once, so the result always fits: five items come out
    // as 0 4 1 3 2.
    for (int k = 0; k < c; ++k)
        add(&original[(k % 2 == 0) ? low++ : high--]);
}

void NoteList::trace(const char* label) const
{
    (void)label;
}
