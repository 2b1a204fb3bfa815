// The part's parameter menu tree: the "menu" elements a custom control's routing menu
// reads, grouped like the editor's pages. Fixed entries come from the parameter
// layout, the rest from the tags the editor's panes list; every value is part-local
// (host index minus the part's first parameter), so one text fits every part. It is
// written once per process from the first editor built, under its own mutex.
#include "PartEditor.h"

#include "IntArray.h"
#include "LayerEditPane.h"
#include "LayerSidePanes.h"
#include "LayerSourcePane.h"
#include "LfoPresetsPane.h"
#include "PartEditorPaneFaces.h"
#include "PartLevelPanes.h"
#include "SimpleString.h"
#include "StepEnvelopePane.h"
#include "WrittenOnceText.h"
#include "XmlDocument.h"

#include <cstdio>
#include <vector>

namespace {

// Layer A's block starts at 7 and layer B's at 7 + 422 = 429.
constexpr std::int32_t kMenuLayerFirst = 7;
constexpr std::int32_t kMenuLayerStride = 422;
constexpr std::int32_t kMenuArpReset = 2651;
// Also the lower bound from which the Main page's tags are kept in "Part parameters".
constexpr std::int32_t kMenuModMatrixFirst = 1695;
constexpr std::int32_t kMenuModMatrixLast = 2031;
// The tag left out of a layer's information pane: 2057 for layer A, 2057 + 34 = 2091 for layer B.
constexpr std::int32_t kMenuLayerInfoDropped = 2057;
constexpr std::int32_t kMenuLayerInfoStride = 34;
constexpr std::int32_t kMenuVorlMix = 2537;
// Lies inside layer B's block, at 429 + 12.
constexpr std::int32_t kMenuLayerBOctave = 441;

WrittenOnceText sharedMenuText;

// One menu being written: its entries are numbered a0, a1, ... as they come.
class MenuWriter {
public:
    // Leaves the tag open for attributes, so entries have to be written before children() or the
    // destructor ends them.
    MenuWriter(XmlElement& writer, const char* name, std::int32_t offset) : writer_(writer), offset_(offset)
    {
        writer_.openTag("menu");
        writer_.writeAttribute("name", name);
    }
    void entry(std::int32_t local)
    {
        // The counter belongs to the menu, so numbering runs on over several entry() and entries()
        // calls and starts at a0 again in a submenu.
        char key[16];
        std::snprintf(key, sizeof key, "a%d", next_++);
        writer_.writeIntAttribute(key, local + offset_);
    }
    void entries(const std::vector<std::int32_t>& locals, size_t from = 0, size_t count = size_t(-1))
    {
        // Comparing i - from with count, not i with from + count, keeps the default count of
        // size_t(-1) from overflowing. A start past the end writes nothing.
        for (size_t i = from; i < locals.size() && i - from < count; ++i)
            entry(locals[i]);
    }
    // Ends the entries: what follows are submenus.
    void children()
    {
        // A second call does nothing, which lets the destructor call it whether or not the menu
        // had submenus.
        if (!open_)
            return;
        open_ = false;
        writer_.endAttributes();
    }
    ~MenuWriter()
    {
        // A menu without submenus still has its attributes open here; they must end before the
        // closing tag. Scope therefore sets the nesting: a submenu's writer has to be destroyed
        // before its parent's.
        children();
        writer_.closeTag("menu");
    }

private:
    XmlElement& writer_;
    std::int32_t offset_;
    int next_ = 0;
    bool open_ = true;
};

} // namespace

// A pane's tags as part-local indexes, in the pane's order, without the dropped ones.
static std::vector<std::int32_t> partMenuTags(GOPane* pane, std::int32_t P, bool dropBelowPart,
                                              std::int32_t dropped = -1)
{
    std::vector<std::int32_t> out;
    // A missing pane gives an empty list, so callers can pass the result of a failed lookup
    // straight in.
    if (!pane)
        return out;
    IntArray tags;
    pane->collectParameterTags(tags, true, false);
    for (int i = 0; i < tags.count(); ++i) {
        const std::int32_t local = tags.at(i) - P;
        // With P = 3000, tag 3005 becomes 5, while tag 2990 becomes -10 and goes when
        // dropBelowPart is set.
        if ((dropBelowPart && local < 0) || local == dropped)
            continue;
        out.push_back(local);
    }
    return out;
}

// Writes the sections one after another into the caller's open element. Each block scope closes
// its menu before the next section starts. Local indexes get indexOffset added on writing, so 0
// leaves them part-local.
void PartEditor::writeParameterMenu(XmlElement& writer, int modEnvelopeCount, std::int32_t indexOffset)
{
    const std::int32_t P = P_;
    auto layerFirst = [](int l) { return kMenuLayerFirst + kMenuLayerStride * l; };
    auto layerName = [](int l) {
        char name[16];
        std::snprintf(name, sizeof name, "Layer %c", 'A' + l);
        return std::string(name);
    };
    // Null when the layer holds a placeholder or another kind of pane; the sections below check
    // for that and write fewer entries.
    auto edit = [this](int l) { return dynamic_cast<LayerEditPane*>(layerEdit_[l]); };

    // 1. Amp.
    {
        MenuWriter amp(writer, "Amp", indexOffset);
        amp.children();
        for (int l = 0; l < 2; ++l) {
            MenuWriter layer(writer, layerName(l).c_str(), indexOffset);
            // Gives 8, 29, 18 and 30 for layer A, and 430, 451, 440 and 452 for layer B.
            for (std::int32_t k : {1, 22, 11, 23})
                layer.entry(layerFirst(l) + k);
        }
    }

    // 2. Arpeggiator: the page's tags but its reset. The page also shows master
    // parameters (below P), which no part-local index reaches alike in every part.
    if (arpeggiator_ && !dynamic_cast<PlaceholderPartPane*>(arpeggiator_)) {
        // With a placeholder or no pane, the whole menu is left out, not written empty.
        MenuWriter arp(writer, "Arpeggiator", indexOffset);
        arp.entries(partMenuTags(arpeggiator_, P, true, kMenuArpReset));
    }

    // 3. Effects: each rack's send, then its four units.
    {
        MenuWriter effects(writer, "Effects", indexOffset);
        effects.children();
        struct Rack {
            const char* name;
            std::int32_t fixed;
            std::int32_t base;
        };
        // The two layer racks lie one layer stride apart: 274 + 422 = 696 and 205 + 422 = 627.
        const Rack racks[4] = {{"Common", 2506, 2335}, {"Layer A", 274, 205}, {"Layer B", 696, 627}, {"Aux", 2505, 2404}};
        for (const Rack& rack : racks) {
            MenuWriter menu(writer, rack.name, indexOffset);
            menu.entry(rack.fixed);
            menu.children();
            // The offset is added here because this call bypasses MenuWriter::entry, which adds it
            // for the other entries.
            writeEffectUnitMenus(writer, rack.base + indexOffset);
        }
    }

    // 4. Envelopes: the Env page's tags, n per envelope.
    {
        MenuWriter envelopes(writer, "Envelopes", indexOffset);
        envelopes.children();
        // Declared outside the loop because "Mod Envs" reads it afterwards, when it holds the tags
        // of layer B, the last one visited.
        std::vector<std::int32_t> last;
        size_t n = 0;
        for (int l = 0; l < 2; ++l) {
            LayerEditPane* pane = edit(l);
            StepEnvelopePane* env = pane ? pane->stepEnvelopePage() : nullptr;
            last = partMenuTags(env, P, false);
            // Assumes that the envelopes list equally many tags, one envelope after another. With
            // 60 tags on 6 pages n is 10: Amp Env takes tags 0 to 9, Filter Env 10 to 19, Mod Env1
            // 20 to 29. Without a pane or pages n is 0 and the menus stay empty.
            n = env && env->pageCount() > 0 ? last.size() / size_t(env->pageCount()) : 0;
            MenuWriter layer(writer, layerName(l).c_str(), indexOffset);
            layer.children();
            {
                MenuWriter ampEnv(writer, "Amp Env", indexOffset);
                ampEnv.entries(last, 0, n);
            }
            // Declared after the layer's writer, so it is destroyed first and its tag closes
            // inside the layer's.
            MenuWriter filterEnv(writer, "Filter Env", indexOffset);
            filterEnv.entries(last, n, n);
        }
        MenuWriter mods(writer, "Mod Envs", indexOffset);
        mods.children();
        for (int j = 1; j <= modEnvelopeCount; ++j) {
            char name[16];
            std::snprintf(name, sizeof name, "Mod Env%d", j);
            MenuWriter mod(writer, name, indexOffset);
            // The first two groups are the amp and filter envelopes, hence j + 1: Mod Env1 starts
            // at 2n, Mod Env2 at 3n.
            mod.entries(last, n * size_t(j + 1), n);
        }
    }

    // 5. Filter.
    {
        MenuWriter filter(writer, "Filter", indexOffset);
        filter.children();
        for (int l = 0; l < 2; ++l) {
            MenuWriter layer(writer, layerName(l).c_str(), indexOffset);
            layer.entries(partMenuTags(edit(l) ? edit(l)->filterPage() : nullptr, P, false));
        }
    }

    // 6. LFOs.
    {
        MenuWriter lfos(writer, "LFOs", indexOffset);
        lfos.children();
        // Any other pane, such as a placeholder, leaves the "LFOs" menu without submenus.
        if (auto* selector = dynamic_cast<LfoSelectorPane*>(lfoSelector_))
            for (int k = 0; k < selector->lfoCount(); ++k) {
                char name[16];
                std::snprintf(name, sizeof name, "LFO%d", k + 1);
                MenuWriter lfo(writer, name, indexOffset);
                lfo.entries(partMenuTags(selector->presetsPane(k), P, false));
            }
    }

    // 7. Modulation matrix: layer A's slots only.
    {
        MenuWriter matrix(writer, "Modulation Matrix", indexOffset);
        // The page's tags outside 1695 to 2031, both ends included, are skipped.
        for (std::int32_t local : partMenuTags(edit(0) ? edit(0)->modMatrixPage() : nullptr, P, false))
            if (local >= kMenuModMatrixFirst && local <= kMenuModMatrixLast)
                matrix.entry(local);
    }

    // 8. Oscillator.
    {
        MenuWriter oscillator(writer, "Oscillator", indexOffset);
        oscillator.children();
        for (int l = 0; l < 2; ++l) {
            LayerEditPane* pane = edit(l);
            const std::int32_t first = layerFirst(l);
            MenuWriter layer(writer, layerName(l).c_str(), indexOffset);
            // These two belong to the layer's menu itself (203 and 33 for A, 625 and 455 for B),
            // so they precede children().
            layer.entry(first + 196);
            layer.entry(first + 26);
            layer.children();
            // Null when the layer has no edit pane or lacks that section. "FM/Ring" is then
            // written empty, while the section menus after it are left out.
            auto section = [&](int s) -> GOPane* {
                return pane && pane->hasSectionPage(s) ? pane->sectionPage(s) : nullptr;
            };
            {
                MenuWriter fm(writer, "FM/Ring", indexOffset);
                fm.entries(partMenuTags(section(LayerSubPage::kFm), P, false));
                fm.entries(partMenuTags(section(LayerSubPage::kRing), P, false));
            }
            if (GOPane* ws = section(LayerSubPage::kWaveShaper)) {
                MenuWriter menu(writer, "Waveshaper", indexOffset);
                menu.entries(partMenuTags(ws, P, false));
            }
            if (GOPane* unison = section(LayerSubPage::kUnison)) {
                // Drops tags below the part and the layer's first parameter, 7 or 429. A page that
                // lists nothing else gets no menu.
                const std::vector<std::int32_t> tags = partMenuTags(unison, P, true, first);
                if (!tags.empty()) {
                    MenuWriter menu(writer, "Unison", indexOffset);
                    menu.entries(tags);
                }
            }
            if (GOPane* harmony = section(LayerSubPage::kHarmonics)) {
                MenuWriter menu(writer, "Vennira", indexOffset);
                menu.entries(partMenuTags(harmony, P, false));
            }
            if (GOPane* granular = section(LayerSubPage::kGranular)) {
                MenuWriter menu(writer, "Granularity", indexOffset);
                menu.entries(partMenuTags(granular, P, false));
            }
            // Without a LayerSourcePane there are no options: "Soundsource" then holds just the
            // information pane's tags, and "Synth" is missing.
            auto* source = pane ? dynamic_cast<LayerSourcePane*>(pane->sourcePane()) : nullptr;
            SourceOptionsPane* options = source ? source->options() : nullptr;
            {
                MenuWriter menu(writer, "Soundsource", indexOffset);
                menu.entries(partMenuTags(patchInfo_[l], P, true, kMenuLayerInfoDropped + kMenuLayerInfoStride * l));
                if (options) {
                    menu.entries(partMenuTags(options->samplePage(), P, true));
                    menu.entry(first + 24);
                }
            }
            if (options) {
                MenuWriter menu(writer, "Synth", indexOffset);
                menu.entries(partMenuTags(options->synthPage(), P, false));
                // The same parameter as the last entry of the layer's "Amp" menu: 30 for A, 452
                // for B.
                menu.entry(first + 23);
            }
            MenuWriter pitch(writer, "Pitch", indexOffset);
            // Gives 13, 14, 26 and 16 for layer A, and 435, 436, 448 and 438 for layer B.
            for (std::int32_t k : {6, 7, 19, 9})
                pitch.entry(first + k);
        }
    }

    // 9. Part parameters: the Main page and the Vorl page.
    if (partSettings_ && vorl_ && !dynamic_cast<PlaceholderPartPane*>(partSettings_)) {
        MenuWriter part(writer, "Part parameters", indexOffset);
        part.children();
        {
            MenuWriter main(writer, "Main Page", indexOffset);
            for (std::int32_t local : partMenuTags(partSettings_, P, true))
                if (local == 0 || (local >= 2 && local <= 6) || local >= kMenuModMatrixFirst)
                    main.entry(local);
            // The filter above rejects 441, so this line is what brings it in, and it appears once
            // even if the page lists it.
            main.entry(kMenuLayerBOctave);
        }
        MenuWriter vorl(writer, "Vorl", indexOffset);
        vorl.entry(kMenuVorlMix);
        const std::vector<std::int32_t> tags = partMenuTags(vorl_, P, false);
        // Leaves out the page's last tag. Three tags thus add two entries, a1 and a2, after the
        // mix entry a0.
        if (!tags.empty())
            vorl.entries(tags, 0, tags.size() - 1);
    }
}

std::string PartEditor::sharedParameterMenu() { return sharedMenuText.text(); }

int PartEditor::parameterMenuWrites() { return sharedMenuText.writes(); }

std::string PartEditor::parameterMenuDocument()
{
    SimpleString out("", SimpleString::zeroed);
    XmlDocument document(&out);
    XmlElement writer;
    document.beginWriting(writer);
    // The nine sections are siblings, and an XML document needs a single root element, so this one
    // wraps them.
    writer.openTag("dummy");
    writer.endAttributes();
    // Two modulation envelopes and no offset: the values stay part-local, as a text shared between
    // parts requires.
    writeParameterMenu(writer, 2, 0);
    writer.closeTag("dummy");
    return out.text();
}

void PartEditor::shareParameterMenu()
{
    // The callback reads this editor's panes, so they must be built before this call. Once the
    // text is written, later editors get the same one and their own panes are not read for it.
    const std::string text = sharedMenuText.obtain([this](std::string& shared) { shared = parameterMenuDocument(); });
    // An editor without a custom page has still obtained the shared text by now; it just has
    // nowhere to put it.
    if (CustomControlsFace* custom = customFace())
        custom->setParameterMenuText(text);
}
