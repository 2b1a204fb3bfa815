#pragma once
// The musician's own sound in a product session: part 0's layer A page shown by
// clicks on the window's strips, a sox tone dropped on the layer's edit pane (the
// product imports it into the "User" sound library and the layer plays it), and the
// idles until the layer has loaded it.
#include "KnobCurves.h"
#include "LayerEditPane.h"
#include "LibraryItemRef.h"
#include "PartEditor.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "UserSoundImport.h"
#include "VexoEngine.h"

#include <cstring>
#include <string>
#include <vector>

namespace productusersound {

constexpr std::int32_t kFirstPartParameter = 756;

// Part 0's editor with its layer A page shown, as the musician reaches it; null when
// the pane is missing.
inline PartEditor* showLayerA(producteditor::Session& s)
{
    s.driver->click(ProductMasterPane::kStripOffsetX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    if (!editor)
        return nullptr;
    s.driver->click(ProductMasterPane::kStripOffsetX + 231 + 60 * PartEditor::kLayerAPage + 30, 117 + 10);
    s.idle(1);
    return editor;
}

// Every sub-layer of part 0's layer A on at unity gain (the default multi keeps them
// silent), so the layer's sound is heard.
inline void openSubLayersOfLayerA(producteditor::Session& s)
{
    for (int i = 0; i < 4; ++i) {
        s.master->setParameterAndNotifyHooks(
            kFirstPartParameter + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
            1.0f);
        s.master->setParameterAndNotifyHooks(
            kFirstPartParameter + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0,
            unityGainKnob());
    }
}

// A one-second sine of hz made by sox as folder/name; empty when sox failed.
inline std::string soxSine(const std::string& folder, const std::string& name, double hz)
{
    const std::string path = folder + "/" + name;
    return brastel::test::runCommand("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth 1 sine " + std::to_string(hz)
                                     + " vol 0.5")
                   == 0
               ? path
               : std::string();
}

// The file dropped near the top left of layer A's edit pane in the window.
inline bool dropOnLayerA(producteditor::Session& s, PartEditor* editor, const std::string& file)
{
    auto* pane = editor ? dynamic_cast<LayerEditPane*>(editor->layerEditPane(0)) : nullptr;
    if (!pane)
        return false;
    kit::DragItems items{{kit::DragItem::File, file}};
    const kit::Rect r = pane->getViewSize();
    const kit::Point at = pane->localToFrame(kit::Point(r.left + 40, r.top + 40));
    return s.driver->drop(at.x, at.y, items);
}

// Idles until part 0's layer A plays the user sound `name`, loaded with a zone for
// the key; false when it has not after the wait's deadline. The sound loads only
// while the host plays.
inline bool awaitUserSoundOnLayerA(producteditor::Session& s, const char* name, int key)
{
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    auto arrived = [&] {
        LibraryItemRef now;
        part->getLayerSlotRef(0, 0, now);
        return std::strcmp(now.name.text(), name) == 0 && std::strcmp(now.library.text(), "User") == 0
               && part->loadsQueued() == 0 && part->loadsUnfinished() == 0
               && part->layerSources(0).findZones(key, 110, 0, nullptr, nullptr, 0, 1, 0, 0);
    };
    return part && brastel::test::eventually(arrived, [&] {
               s.master->runMainThreadTasks();
               s.idle(1);
           });
}

// The folder the import filed the sound `name` in (below a folder of the day, its
// data packed beside its instrument file); empty when there is none.
inline std::string importedSoundFolder(const char* name)
{
    SimpleString user;
    UserSoundImport::userFolder(user);
    std::string found;
    brastel::test::runCommand("find '" + std::string(user.text()) + "' -type d -name '" + name + "'", &found);
    return found.substr(0, found.find('\n'));
}

// The sox tone `name`.wav of hz dropped on part 0's layer A of a session whose layer
// A page shows, and awaited on the layer at key; its path, empty on any failure.
inline std::string dropToneOnLayerA(producteditor::Session& s, PartEditor* editor, const std::string& folder,
                                    const char* name, double hz, int key)
{
    const std::string tone = soxSine(folder, std::string(name) + ".wav", hz);
    if (tone.empty() || !dropOnLayerA(s, editor, tone) || !awaitUserSoundOnLayerA(s, name, key))
        return std::string();
    return tone;
}

} // namespace productusersound
