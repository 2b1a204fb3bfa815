// A layer's waveform tables as lists of waveform names: the "wf0", "wf1", ...
// attributes of the oscillator's table elements, and the waveform-table
// preset file whose root carries the main table's list.
//
// Runs where patches and presets are read and written (editor and loader
// threads), never on the audio thread.
#include "SynthEngine.h"

#include "PointerArray.h"
#include "PresetText.h"
#include "SimpleString.h"
#include "TableWaveform.h"
#include "XmlDocument.h"

#include <cstdio>

namespace {

constexpr const char kTableRoot[] = "MorphableTableOfWaveforms";
constexpr const char kLoadError[] = "Error loading waveform.";
constexpr int kMainTable = -1;

void waveformKey(char* key, size_t size, int i)
{
    std::snprintf(key, size, "wf%d", i);
}

} // namespace

void SynthEngine::waveformTableXml(XmlElement& xml, int layer, int writing, int tableCode)
{
    if (tableCode < -3 || tableCode > 3)
        return;
    PointerArray* table = waveformList(layer, tableCode);
    if (!table)
        return;
    char key[16];
    if (writing) {
        SimpleString name(SimpleString::reserve1024);
        for (int i = 0; i < table->count(); ++i) {
            TableWaveform* w = static_cast<TableWaveform*>(table->at(i));
            // The list has no gaps: it ends at the first place without a
            // waveform (or one being renamed at this moment).
            // A place that kept its frames after a refused file has no name to give.
            if (!w || !w->isLoaded() || !w->copyName(name) || name.isEmpty())
                break;
            waveformKey(key, sizeof key, i);
            xml.writeAttribute(key, name.text());
        }
        return;
    }
    if (!isFullLoad())
        return;
    // With no name given, every name of the table is emptied, so each place
    // is read again from the list.
    needsBundleImport(layer, tableCode, nullptr);
    for (int i = 0;; ++i) {
        waveformKey(key, sizeof key, i);
        const char* name = nullptr;
        if (!xml.getAttributeText(key, &name) || name == nullptr)
            break;
        if (!loadWaveformFile(layer, i, name, tableCode))
            setLoadNotice(kLoadError);
    }
}

int SynthEngine::saveWaveformTableFile(int layer, const char* path)
{
    SimpleString text;
    const bool whole = writePresetText(text, kTableRoot, [&](XmlElement& root) {
        waveformTableXml(root, layer, 1, kMainTable);
        root.endAttributes();
    });
    return whole ? savePresetText(path, text) : 0;
}

int SynthEngine::loadWaveformTableFile(int layer, const char* path)
{
    return readPresetFile(*this, path, kTableRoot,
                          [&](XmlElement& root) { waveformTableXml(root, layer, 0, kMainTable); });
}
