/*
 * Keeps name and value pairs in two parallel string lists and converts them to and from attribute
 * text ("name=value;"), XML and metadata files ("name: value" lines). Index i of both lists
 * belongs to one pair, so additions, removals and sorting must touch both alike. setAttribute,
 * addPairUnlessPresent and fromString refuse values that would not survive repeated saving and
 * reading; appendPair and setAt store what they are given. Location attributes, such as the
 * library and directory, stay out of the saved text unless the caller of toString asks for them.
 */
#include "AttributeList.h"

#include "FileReader.h"
#include "MasterSwitches.h"
#include "PathTexts.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Appends text escaped for the attribute text in one pass. The two escape
// alphabets ('^' ';' and '~' '=') are disjoint, so this gives the same bytes
// as escaping ';' and then '='.
void appendAttributeEscaped(SimpleString& out, const char* text)
{
    // Plain stretches are copied as runs and just the four special characters are replaced, so
    // "a;b=c^" becomes "a^b~c^^". The result holds no ';' or '=', which lets fromString split at
    // these characters before it unescapes.
    const char* run = text;
    const char* p = text;
    for (; *p; ++p) {
        const char* replacement = nullptr;
        switch (*p) {
        case '^': replacement = "^^"; break;
        case ';': replacement = "^"; break;
        case '~': replacement = "~~"; break;
        case '=': replacement = "~"; break;
        default: continue;
        }
        if (p > run)
            out.appendN(run, static_cast<int>(p - run));
        out.append(replacement);
        run = p + 1;
    }
    if (p > run)
        out.appendN(run, static_cast<int>(p - run));
}

bool attributeNamesEqualNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Permutes the string pointers held by a list (both lists of an attribute
// list are reordered the same way without copying any text).
void permuteStringSlots(StringList& list, const std::vector<int>& order)
{
    SimpleString** slots = static_cast<SimpleString**>(list.items());
    // The pointers go through a second array because writing in place would overwrite slots still
    // to be read. order[i] is the old index of the string that moves to i, and each index must
    // occur once, or a string would be lost and another held twice.
    std::vector<SimpleString*> reordered(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        reordered[i] = slots[order[i]];
    for (size_t i = 0; i < order.size(); ++i)
        slots[i] = reordered[i];
}

const char* const kInternalAttributeNames[] = {
    "size", "Cluster", "ReleaseIM", "Rtng", "Project", "LegatoIM", "PedalNoiseIM", "Image",
    "Specs", "url", "Featured", "Featured Order", "legal url", "Image artist",
    "image artist url", "Description", "Notes", "Keywords",
};

// Folder joined with a file name.
SimpleString metadataCandidatePath(const SimpleString& folder, const char* name)
{
    SimpleString path(folder.text(), SimpleString::reserve1024);
    appendPathComponent(path, name);
    return path;
}

// Whether the value [start, end) keeps something through any number of saves
// and reads: each read skips leading blanks and tabs and drops one final
// blank, CR or LF, which wears a value of nothing else away.
bool attributeValueReadsBack(const char* start, const char* end)
{
    // One pass is not enough: a value of blank, LF, blank, LF loses its first and last character,
    // then the blank, then the last LF, and only then proves empty. Each further pass works on a
    // shorter range, so the loop ends.
    for (;;) {
        const char* first = start;
        const char* last = end;
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        if (first < last && (last[-1] == ' ' || last[-1] == '\n' || last[-1] == '\r'))
            --last;
        if (first == last)
            return false;
        if (first == start && last == end)
            return true;
        start = first;
        end = last;
    }
}

// Strips up to six CR/LF characters from the end of [start, end), never the
// first character.
const char* trimMetadataValueEnd(const char* start, const char* end)
{
    for (int i = 0; i < 6 && end - start > 1 && (end[-1] == '\r' || end[-1] == '\n'); ++i)
        --end;
    return end;
}

} // namespace

AttributeList::AttributeList() = default;

AttributeList::~AttributeList() = default;

void AttributeList::clear()
{
    names_.clear();
    values_.clear();
}

// The one place where pairs are added. It tests neither for duplicates nor for values that will
// not read back, so callers do that where it matters.
void AttributeList::appendPair(const char* name, const char* value)
{
    names_.addCString(name);
    values_.addCString(value);
}

// The operations below copy their texts before they change the list: a caller
// may well hand them a name or value of the list itself (nameAt, valueAt),
// which a removal would free under their feet.

void AttributeList::setAttribute(const char* nameText, const char* valueText, bool multi)
{
    // A refused value leaves the list untouched; passing an empty one does not remove the
    // attribute.
    if (!nameText || !*nameText || !valueText || !attributeValueReadsBack(valueText, valueText + std::strlen(valueText)))
        return;
    const SimpleString nameCopy(nameText), valueCopy(valueText);
    const char* name = nameCopy.text();
    const char* value = valueCopy.text();
    // With multi a name may collect several values, and a pair already present, ignoring case, is
    // not added again. Without it all older values of the name go, and the new pair lands at the
    // end of the list.
    if (multi) {
        if (contains(name, value))
            return;
    } else {
        removeAll(name);
    }
    appendPair(name, value);
}

bool AttributeList::keepsValue(const char* value)
{
    return value && attributeValueReadsBack(value, value + std::strlen(value));
}

void AttributeList::addPairUnlessPresent(const char* name, const char* value)
{
    if (!name || !*name || !value || !attributeValueReadsBack(value, value + std::strlen(value)))
        return;
    if (contains(name, value))
        return;
    appendPair(name, value);
}

// A null value matches any value, so the call then asks whether the name occurs at all.
bool AttributeList::contains(const char* name, const char* value) const
{
    if (!name)
        return false;
    for (int i = 0; i < count(); ++i)
        if (attributeNamesEqualNoCase(names_.textAt(i), name)
            && (!value || attributeNamesEqualNoCase(values_.textAt(i), value)))
            return true;
    return false;
}

bool AttributeList::containsPair(const SimpleString* name, const SimpleString* value) const
{
    if (!name)
        return false;
    return contains(name->text(), value ? value->text() : nullptr);
}

// Returns the first match, ignoring case in both texts, or -1. Unlike contains, it needs a value.
int AttributeList::findPair(const char* name, const char* value) const
{
    if (!name || !value)
        return -1;
    for (int i = 0; i < count(); ++i)
        if (attributeNamesEqualNoCase(names_.textAt(i), name)
            && attributeNamesEqualNoCase(values_.textAt(i), value))
            return i;
    return -1;
}

int AttributeList::indexOf(const SimpleString* name, const SimpleString* value) const
{
    if (!name || !value)
        return -1;
    return findPair(name->text(), value->text());
}

bool AttributeList::getAt(int index, SimpleString* name, SimpleString* value) const
{
    if (index < 0 || index >= count() || !name || !value)
        return false;
    name->assign(names_.textAt(index));
    value->assign(values_.textAt(index));
    return true;
}

void AttributeList::setAt(int index, const SimpleString* name, const SimpleString* value)
{
    if (index < 0 || index >= count() || !name || !value)
        return;
    // The new texts are stored without the read-back test that setAttribute makes.
    const SimpleString nameCopy(name->text()), valueCopy(value->text());
    names_.item(index)->assign(nameCopy.text());
    values_.item(index)->assign(valueCopy.text());
}

void AttributeList::remove(const SimpleString* name, const SimpleString* value)
{
    if (!name)
        return;
    // With a value, the first matching pair is removed, ignoring case. Without one, every pair of
    // that name goes, but there the name must match in case too, unlike in removeAll.
    if (value) {
        const int index = findPair(name->text(), value->text());
        if (index >= 0)
            removeAt(index);
        return;
    }
    const SimpleString nameCopy(name->text());
    for (int i = count() - 1; i >= 0; --i)
        if (std::strcmp(names_.textAt(i), nameCopy.text()) == 0)
            removeAt(i);
}

void AttributeList::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    // The strings go back to the shared pool rather than being deleted.
    SimpleString* name = names_.item(index);
    SimpleString* value = values_.item(index);
    names_.GrowableArray::removeAt(index);
    values_.GrowableArray::removeAt(index);
    StringObjectPool::shared().giveBack(name);
    StringObjectPool::shared().giveBack(value);
}

void AttributeList::removeAll(const char* nameText)
{
    if (!nameText)
        return;
    const SimpleString name(nameText);
    // Backwards, since each removal moves the later pairs down by one.
    for (int i = count() - 1; i >= 0; --i)
        if (attributeNamesEqualNoCase(names_.textAt(i), name.text()))
            removeAt(i);
}

void AttributeList::collectNames(StringList* collector) const
{
    if (!collector)
        return;
    for (int i = 0; i < count(); ++i)
        collector->addIfAbsent(names_.textAt(i), collectFlag_);
}

void AttributeList::collectValues(const SimpleString* name, StringList* collector) const
{
    if (!name)
        return;
    collectValuesOf(name->text(), collector);
}

void AttributeList::collectValuesOf(const char* name, StringList* collector) const
{
    if (!name || !collector)
        return;
    for (int i = 0; i < count(); ++i)
        if (attributeNamesEqualNoCase(names_.textAt(i), name))
            collector->addIfAbsent(values_.textAt(i), collectFlag_);
}

// Gives the value of the first pair with that name and returns the pair's index. When there is
// none, out is left empty and the result is -1.
int AttributeList::getFirstValue(const char* nameText, SimpleString& out) const
{
    // The name is copied before out is emptied, as the caller may pass a name that lies in out
    // itself.
    const SimpleString nameCopy(nameText);
    const char* name = nameText ? nameCopy.text() : nullptr;
    out.assign("");
    StringList values;
    collectValuesOf(name, &values);
    if (values.count() == 0)
        return -1;
    out.assign(values.textAt(0));
    return findPair(name, values.textAt(0));
}

// Appends to out without clearing it, and ends each pair with ';', the last one included.
void AttributeList::toString(SimpleString& out, bool all) const
{
    for (int i = 0; i < count(); ++i) {
        const char* name = names_.textAt(i);
        if (!all && isLocationAttribute(name))
            continue;
        appendAttributeEscaped(out, name);
        out.appendChar('=');
        appendAttributeEscaped(out, values_.textAt(i));
        out.appendChar(';');
    }
}

void AttributeList::fromString(const SimpleString& text, bool replace)
{
    fromString(text.text(), replace);
}

void AttributeList::fromString(const char* source, bool replace)
{
    // The text may be one of this list's own values.
    const SimpleString copy(source);
    const char* text = source ? copy.text() : nullptr;
    // Without replace the location attributes survive, because text saved by toString without its
    // all flag does not carry them. The other pairs are dropped in both cases, even when the
    // source is null.
    if (replace) {
        clear();
    } else {
        for (int i = count() - 1; i >= 0; --i)
            if (!isLocationAttribute(names_.textAt(i)))
                removeAt(i);
    }
    if (!text)
        return;

    SimpleString name(nullptr, SimpleString::zeroed);
    SimpleString value(nullptr, SimpleString::zeroed);
    const char* p = text;
    while (*p) {
        // A ';' inside a name or value is stored as '^', so a plain one always ends an item. "
        // Type=Kick ;Notes=a^b;" gives Type with "Kick" and Notes with "a;b".
        const char* itemEnd = std::strchr(p, ';');
        if (!itemEnd)
            itemEnd = p + std::strlen(p);
        const char* start = p;
        p = *itemEnd ? itemEnd + 1 : itemEnd;

        while (start < itemEnd && (*start == ' ' || *start == '\t'))
            ++start;
        // The first '=' divides the item, and an item without one is passed over. The search stops
        // at itemEnd, so it cannot find the '=' of the next item.
        const char* equals = static_cast<const char*>(std::memchr(start, '=', static_cast<size_t>(itemEnd - start)));
        if (!equals)
            continue;
        const char* valueStart = equals + 1;
        while (valueStart < itemEnd && (*valueStart == '\t' || *valueStart == ' '))
            ++valueStart;
        // An empty value has to leave here, because the next step looks at the character before
        // valueEnd and would otherwise see one outside the value.
        if (valueStart == itemEnd)
            continue;
        const char* valueEnd = itemEnd;
        if (valueEnd[-1] == ' ' || valueEnd[-1] == '\n' || valueEnd[-1] == '\r')
            --valueEnd;
        // Only values that the text form carries are read (an empty one, or one
        // that saves would wear away, is not).
        if (!attributeValueReadsBack(valueStart, valueEnd))
            continue;

        name.assign("");
        name.appendN(start, static_cast<int>(equals - start));
        value.assign("");
        value.appendN(valueStart, static_cast<int>(valueEnd - valueStart));
        // Unescaping waits until the item is cut out; done earlier, a restored ';' or '=' would be
        // taken for a separator.
        unescapeText(name);
        unescapeText(value);
        appendPair(name.text(), value.text());
    }
}

bool AttributeList::isLocationAttribute(const char* name)
{
    if (!name)
        return false;
    // Library and Directory must match as whole names, while Category is searched for within the
    // name. Case does not matter for any of them.
    return strcasecmp(name, "Library") == 0 || strcasecmp(name, "Directory") == 0
        || findIgnoringCase(name, "Category") != nullptr;
}

bool AttributeList::isInternalAttribute(const SimpleString& name, bool withOscType, bool force)
{
    const char* text = name.text();
    // Names with a leading underscore and the numbered sublayers count as internal outside
    // authoring mode, or in any mode when force is set. The tests further down apply in every
    // mode.
    if (force || authoringMode.load(std::memory_order_relaxed) == 0) {
        if (text[0] == '_')
            return true;
        // Matches "Sublayer_1" to "Sublayer_6" and nothing longer: "Sublayer_12" fails at
        // text[10]. The tests run left to right, so a shorter name ends the check before a
        // character past its end is read.
        if (strncasecmp(text, "Sublayer_", 9) == 0 && text[9] >= '1' && text[9] <= '6' && text[10] == 0)
            return true;
    }
    if (isLocationAttribute(text))
        return true;
    if (withOscType && strcasecmp(text, "Osc Type") == 0)
        return true;
    for (const char* internal : kInternalAttributeNames)
        if (strcasecmp(text, internal) == 0)
            return true;
    return false;
}

void AttributeList::sortByName()
{
    const int n = count();
    if (n < 2)
        return;
    // Indices are sorted instead of strings, so that one order can be applied to both lists and
    // the pairs stay together. For the names "b" and "A" the order is 1, 0.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    // Stable, so pairs of exactly equal names keep their order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return strcasecmp(names_.textAt(a), names_.textAt(b)) < 0;
    });
    permuteStringSlots(names_, order);
    permuteStringSlots(values_, order);
}

int AttributeList::writeTextFile(const SimpleString* path)
{
    // Sorting comes before the path test, so the list itself is left reordered even when no file
    // is written.
    sortByName();
    if (!path || path->isEmpty())
        return 0;
    FileWriter writer(path->text());
    FILE* file = writer.open("w");
    if (!file)
        return 0;
    for (int i = 0; i < count(); ++i) {
        if (isLocationAttribute(names_.textAt(i)))
            continue;
        std::fprintf(file, "%s: %s\n", names_.textAt(i), values_.textAt(i));
    }
    // Returns 1 only when closing succeeds as well, so a caller should not take the file as
    // written before that.
    return writer.close() ? 1 : 0;
}

void AttributeList::appendAttributeText(const char* name, const char* label, SimpleString& out,
                                        bool upper, int terminator, bool lastOnly) const
{
    StringList values;
    collectValuesOf(name, &values);
    // Without values nothing is appended, neither the label nor the terminator.
    if (values.count() == 0)
        return;
    // With the label "type", upper set, the values Kick and Snare and terminator 1, the text added
    // is "TYPE: Kick, Snare" and a line break.
    if (label && *label) {
        SimpleString heading(label, SimpleString::zeroed);
        if (upper)
            for (char* c = heading.buffer(); c && *c; ++c)
                *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
        out.append(heading);
        out.append(": ");
    }
    if (lastOnly) {
        // Takes the last distinct value in list order, since collecting skips repeated ones.
        out.append(values.textAt(values.count() - 1));
    } else {
        for (int i = 0; i < values.count(); ++i) {
            if (i > 0)
                out.append(", ");
            out.append(values.textAt(i));
        }
    }
    // 0 adds a comma and a blank, 1 a line break, and other numbers add nothing.
    if (terminator == 0)
        out.append(", ");
    else if (terminator == 1)
        out.append("\n");
}

// Reads the first candidate file that opens, splits it into "key: value" entries and appends them
// to out as attribute text. Returns 1 when a file with at least one colon was found, otherwise 0
// with out unchanged. A file that opens ends the search even if it holds nothing usable.
int AttributeList::readMetadataFile(const SimpleString& folder, SimpleString& out,
                                    const SimpleString* baseName, bool withSize)
{
    SimpleString first(nullptr, SimpleString::zeroed);
    if (baseName) {
        first.assign(baseName->text());
        first.append(".txt");
    } else {
        first.assign("metadata.txt");
    }
    // Both spellings are tried because file names may be case-sensitive.
    const char* const candidates[3] = {first.text(), "Metadata.txt", "metadata.txt"};

    static const int kLargestRead = 9999;
    // The extra byte is for the terminating NUL. A longer file is cut off after 9999 bytes and the
    // rest is ignored.
    char text[kLargestRead + 1];
    int length = -1;
    for (const char* candidate : candidates) {
        const SimpleString path = metadataCandidatePath(folder, candidate);
        FileReader reader(path.text());
        if (!reader.isOpen())
            continue;
        length = 0;
        // A read may deliver less than asked for, so reading goes on until the buffer is full or
        // nothing more comes.
        while (length < kLargestRead) {
            const int got = reader.read(text + length, kLargestRead - length);
            if (got <= 0)
                break;
            length += got;
        }
        reader.close();
        break;
    }
    if (length < 0)
        return 0;
    text[length] = 0;   // the text ends at the first NUL byte it holds

    const char* colon = std::strchr(text, ':');
    if (!colon)
        return 0;

    AttributeList entries;
    SimpleString key(nullptr, SimpleString::zeroed);
    SimpleString value(nullptr, SimpleString::zeroed);
    // Closes the entry whose key is held in key, so it must run before key takes the next name.
    // Entries with an empty key or value are dropped, as are repeated pairs and, unless withSize
    // is set, the "size" entry.
    auto finishEntry = [&](const char* valueStart, const char* valueEnd) {
        value.assign("");
        value.appendN(valueStart, static_cast<int>(valueEnd - valueStart));
        if (key.isEmpty() || value.isEmpty())
            return;
        if (!withSize && key.compareNoCase("size") == 0)
            return;
        if (entries.findPair(key.text(), value.text()) >= 0)
            return;
        entries.appendPair(key.text(), value.text());
    };

    key.appendN(text, static_cast<int>(colon - text));
    const char* valueStart = colon + 1;
    const char* lineStart = nullptr;   // set once a line break follows the value start
    // A colon starts a new key only when a line break lies between it and the start of the value.
    // In "Time: 10:30" the second colon therefore stays in the value, and lines without a colon
    // continue the value above them. A colon in such a continuation line makes that line a new
    // key.
    for (const char* p = valueStart; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            lineStart = p + 1;
        } else if (*p == ':' && lineStart) {
            // The value ends before the line break that precedes the key's line.
            finishEntry(valueStart, trimMetadataValueEnd(valueStart, lineStart - 1));
            key.assign("");
            key.appendN(lineStart, static_cast<int>(p - lineStart));
            valueStart = p + 1;
            lineStart = nullptr;
        }
    }
    // The last value has no following key to end it, so it runs to the end of the text, and its
    // line breaks are not trimmed here.
    finishEntry(valueStart, valueStart + std::strlen(valueStart));

    // The conversion escapes the texts and leaves out location attributes, even if the file names
    // some.
    entries.toString(out, false);
    return 1;
}

// Saves the list as one element, or reads it back from the element passed in, which must carry the
// attribute itself. Reading replaces the whole list, location attributes included, although saving
// leaves those out; an absent attribute empties the list.
void AttributeList::serializeXml(XmlElement& element, bool save)
{
    if (save) {
        SimpleString text(nullptr, SimpleString::zeroed);
        toString(text, false);
        element.openTag("ATTRIB_VALUE_DATA");
        element.writeAttribute("ATTRIB_VALUE_DATA", text.text());
        element.endAttributes();
        element.closeTag("ATTRIB_VALUE_DATA");
        return;
    }
    SimpleString text(nullptr, SimpleString::zeroed);
    if (element.getAttribute("ATTRIB_VALUE_DATA", text))
        fromString(text, true);
    else
        clear();
}

void AttributeList::escapeText(SimpleString& text)
{
    // Doubles each '^' and turns ';' into a single one, then does the same with '~' and '='. The
    // two passes use different characters, so neither disturbs the other.
    text.replaceCharDoublingExisting(';', '^');
    text.replaceCharDoublingExisting('=', '~');
}

void AttributeList::unescapeText(SimpleString& text)
{
    // The reverse of escapeText: "a^^b^c" becomes "a^b;c". It has to run on a name or value
    // already cut out of the attribute text.
    text.replaceCharUnlessDoubled(';', '^');
    text.replaceCharUnlessDoubled('=', '~');
}
