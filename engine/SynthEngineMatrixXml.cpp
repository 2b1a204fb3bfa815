// The part's modulation rows as XML attributes (a patch's matrix, or the
// rows of one layer in a voice module), the renames older documents need,
// and the two routing edits of the effects-rack page.
#include "SynthEngine.h"

#include "EngineObservers.h"
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>

namespace {

// Step 0 of a row's source or target means off. Any other step is the table index plus one, which
// is why the code below subtracts 1 before a lookup and adds 1 before a write.
constexpr int kRows = PartLayout::kMatrixRows;
constexpr int kRowSize = PartLayout::kMatrixRowSize;
constexpr int kCurrentVersion = 25;
// In documents below version 25, rows from this one up that end with both source and target off
// get 0.5 at place 3.
constexpr int kLegacyFirstSpareRow = 24;
constexpr int kSwapGroup = 15;
constexpr int kClearGroup = 17;
// Range and switches: places 2..6 of a row with their read defaults.
struct RowValue {
    // A printf format whose single %d takes the row number.
    const char* key;
    int place;
    float defaultValue;
};
constexpr RowValue kRowValues[] = {
    {"lo%d", 2, 0.0f}, {"hi%d", 3, 0.5f}, {"mute%d", 4, 0.0f}, {"damp%d", 5, 0.0f}, {"all%d", 6, 0.0f}};

// An empty name fails the first test, so name[1] is not read past its end.
bool belongsToLayer(const char* name, char letter) { return name[0] == letter && name[1] == ' '; }

// Target names of older documents: effect-slot numbers were written one
// lower with "Eff", LFO 6 was the last LFO, and filter targets had "Filt".
void renameLegacyTarget(char* t, int version)
{
    // The length test comes first so that t + 1 stays inside the string. "A Eff1P2" becomes "A
    // E2P2": the tail and its terminator move down two places, then the digit goes up by one.
    const size_t n = std::strlen(t);
    if ((n == 8 || n == 9) && std::strncmp(t + 1, " Eff", 4) == 0) {
        std::memmove(t + 3, t + 5, n - 5 + 1);
        t[3] = static_cast<char>(t[3] + 1);
    }
    // Only the prefix is compared, so whatever follows the number is kept.
    if (version < kCurrentVersion && std::strncmp(t, "LFO6", 4) == 0)
        t[3] = '8';
    // Cuts the four letters out, so "A Filt1X" becomes "A 1X". FilterEnv Speed begins with the
    // same letters and must keep its name.
    if (std::strlen(t) >= 6 && std::strncmp(t + 1, " Filt", 5) == 0 && std::strncmp(t + 1, " FilterEnv Speed", 16) != 0)
        std::memmove(t + 2, t + 6, std::strlen(t) - 6 + 1);
}

} // namespace

// Edits the name in place. No rename lengthens it, so the caller's buffer needs no spare room.
void SynthEngine::renameLegacyModTarget(char* t, int version)
{
    renameLegacyTarget(t, version);
}

namespace {

// The attribute's text, cut to the buffer (no source or target name comes
// near its size); false when the attribute is missing.
bool readText(const XmlElement& xml, const char* key, char* out, size_t size)
{
    const char* value = nullptr;
    if (!xml.getAttributeText(key, &value) || value == nullptr)
        return false;
    std::snprintf(out, size, "%s", value);
    return true;
}

} // namespace

// A negative layer means the whole matrix, with attribute number and row the same. Otherwise only
// that layer's rows are written, and on reading they go into free rows with their layer letter
// replaced, so a module saved from one layer can load into another.
void SynthEngine::modulationMatrixXml(XmlElement& xml, int firstParam, int writing, int layer, int version)
{
    ModSourceTable& table = *modTable_;
    SerializationObserver* observer = getSerializationObserver();
    const char letter = static_cast<char>('A' + layer);
    auto place = [firstParam](int r, int k) { return firstParam + kRowSize * r + k; };
    auto stepAt = [this, &place](int r, int k) { return parameterValueToIndex(getParameterValue(place(r, k))); };
    char key[32];

    if (writing) {
        for (int r = 0; r < kRows; ++r) {
            const int target = stepAt(r, 1);
            const char* targetName = target > 0 ? table.getEntryName(target - 1) : "";
            // An off row has an empty target name and is skipped here too. Written rows keep their
            // own numbers, so a layer's attributes may have gaps, such as source2 followed by
            // source5.
            if (layer >= 0 && !belongsToLayer(targetName, letter))
                continue;
            const int source = stepAt(r, 0);
            std::snprintf(key, sizeof key, "source%d", r);
            xml.writeAttribute(key, source > 0 ? table.getSourceName(source - 1) : "off");
            if (observer != nullptr)
                observer->attributeWritten(xml, key, place(r, 0));
            std::snprintf(key, sizeof key, "target%d", r);
            xml.writeAttribute(key, target > 0 ? targetName : "off");
            if (observer != nullptr)
                observer->attributeWritten(xml, key, place(r, 1));
            const ModSource* bound = target > 0 ? table.feedAt(target - 1) : nullptr;
            std::snprintf(key, sizeof key, "defV%d", r);
            xml.writeFloatAttribute(key, bound != nullptr ? bound->base : 1.0f);
            for (const RowValue& v : kRowValues) {
                std::snprintf(key, sizeof key, v.key, r);
                serializeFloatParameter(xml, key, place(r, v.place), 1, nullptr, 1, v.defaultValue);
            }
        }
        xml.endAttributes();
        return;
    }

    const bool valuesRead = isFullLoad();
    int freeRows[kRows];
    int freeCount = 0;
    // The layer's old rows are switched off before free rows are collected, so the incoming rows
    // can reuse them. Target names have to be read before the steps are zeroed.
    if (layer >= 0 && valuesRead) {
        for (int r = 0; r < kRows; ++r) {
            const int target = stepAt(r, 1);
            if (target > 0 && belongsToLayer(table.getEntryName(target - 1), letter)) {
                writeStep(place(r, 1), 0);
                writeStep(place(r, 0), 0);
            }
        }
        for (int r = 0; r < kRows; ++r)
            if (stepAt(r, 0) == 0)
                freeRows[freeCount++] = r;
    }
    table.clearAllFeeds();

    // With rows 3 and 9 free, source2 and source5 of the document land in rows 3 and 9.
    const bool placed = layer >= 0 && valuesRead;
    int nextFree = 0;
    char text[256];
    for (int n = 0; n < kRows; ++n) {
        char sourceKey[32];
        std::snprintf(sourceKey, sizeof sourceKey, "source%d", n);
        const bool hasSource = readText(xml, sourceKey, text, sizeof text);
        int r = n;
        if (placed) {
            if (!hasSource)
                continue;
            // Rows of the document beyond the free ones are dropped.
            if (nextFree >= freeCount)
                break;
            r = freeRows[nextFree++];
        }
        if (hasSource) {
            // A source naming a layer follows the module to its new layer. The check on text[6]
            // keeps the terminator from being overwritten.
            if (layer >= 0 && std::strncmp(text, "Layer ", 6) == 0 && text[6] != 0)
                text[6] = letter;
            if (version < kCurrentVersion && std::strcmp(text, "LFO6") == 0)
                text[3] = '8';
            if (valuesRead) {
                const int step =
                    std::strcmp(text, "off") == 0 ? 0 : table.findModulatorByName(text) + 1;
                writeStep(place(r, 0), step);
            }
            // The key carries the document's number and the place the row actually used; the two
            // can differ. The observer is told even when the routing itself is not loaded.
            if (observer != nullptr)
                observer->attributeRead(xml, sourceKey, place(r, 0));
        } else if (layer >= 0) {
            continue;
        } else if (valuesRead) {
            // In a whole matrix a missing attribute means off, so no earlier routing survives in
            // the row.
            writeStep(place(r, 0), 0);
        }

        std::snprintf(key, sizeof key, "target%d", n);
        if (readText(xml, key, text, sizeof text)) {
            // Must precede the lookup, which needs the current name. The layer letter is still in
            // front afterwards.
            renameLegacyModTarget(text, version);
            if (layer >= 0) {
                // Only names of the form "A ..." are relettered and written; "off" and names
                // without a letter leave the row's target as it was.
                if (text[0] != 0 && text[1] == ' ') {
                    text[0] = letter;
                    if (valuesRead)
                        writeStep(place(r, 1), table.findEntryByName(text, 1) + 1);
                }
            } else if (valuesRead) {
                const int step =
                    std::strcmp(text, "off") == 0 ? 0 : table.findEntryByName(text, 1) + 1;
                writeStep(place(r, 1), step);
            }
            if (observer != nullptr)
                observer->attributeRead(xml, key, place(r, 1));
        } else if (layer < 0 && valuesRead) {
            writeStep(place(r, 1), 0);
        }

        for (const RowValue& v : kRowValues) {
            std::snprintf(key, sizeof key, v.key, n);
            serializeFloatParameter(xml, key, place(r, v.place), 0, nullptr, 1, v.defaultValue);
        }
        // Tests the steps as they stand after the writes above, so it has to come last in the row.
        if (version < kCurrentVersion && r >= kLegacyFirstSpareRow && stepAt(r, 0) == 0 && stepAt(r, 1) == 0)
            setParameter(place(r, 3), 0, 0, 0.5f);
    }
}

// Exchanges the targets of two runs of 15 ids, keeping each offset: with runs at 100 and 200, a
// row aimed at 103 moves to 203 and one at 203 to 103. A row whose counterpart is not in the table
// stays put.
void SynthEngine::swapModulationTargets(int firstA, int firstB)
{
    ModSourceTable& table = *modTable_;
    for (int r = 0; r < kRows; ++r) {
        const int entry = rowTarget(r);
        const int id = entry >= 0 ? table.getEntryId(entry) : 0;
        if (id <= 0)
            continue;
        const int targetPlace = PartLayout::kMatrixFirst + kRowSize * r + 1;
        if (id >= firstA && id < firstA + kSwapGroup) {
            const int other = table.findEntryById(id - firstA + firstB);
            if (other >= 0)
                setParameterAndNotifyHooks(targetPlace, 0, 0, indexToParameterValue(other + 1));
        }
        // Tests the id read before any change, so a row just moved from A to B is not sent back.
        if (id >= firstB && id < firstB + kSwapGroup) {
            const int other = table.findEntryById(id - firstB + firstA);
            if (other >= 0)
                setParameterAndNotifyHooks(targetPlace, 0, 0, indexToParameterValue(other + 1));
        }
    }
}

// Switches off the routing of each of the 17 ids from first on, taking the first row found for an
// id. Ids without a table entry are passed over.
void SynthEngine::clearModulationTargets(int first)
{
    ModSourceTable& table = *modTable_;
    for (int id = first; id < first + kClearGroup; ++id) {
        const int entry = table.findEntryById(id);
        if (entry < 0)
            continue;
        for (int r = 0; r < kRows; ++r) {
            if (rowTarget(r) != entry)
                continue;
            const int sourcePlace = PartLayout::kMatrixFirst + kRowSize * r;
            setParameterAndNotifyHooks(sourcePlace + 1, 0, 0, indexToParameterValue(0));
            setParameterAndNotifyHooks(sourcePlace, 0, 0, indexToParameterValue(0));
            break;
        }
    }
}
