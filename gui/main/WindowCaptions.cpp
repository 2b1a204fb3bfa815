// The main window's captions: each control's label and its place beside the control,
// as data. The labels take the style's caption font and colour.
#include "WindowCaptions.h"

#include "ArtStyle.h"
#include "DrawContext.h"
#include "GOPane.h"
#include "TextLabel.h"

namespace {

struct Caption {
    CaptionSet set;
    const char* text;
    // Left, top and width from the pane's origin; one caption line high unless a
    // height is given.
    double x;
    double y;
    double width;
    double height = 0;
    // Framed, as the face of a button whose control draws none of its own.
    bool face = false;
};

// Column headings sit one caption line above the first row of their column; side
// captions end a few units before the control they name.
const Caption kCaptions[] = {
    // The top strip: the width toggle (4, 22), the command menu (30, 25), the Live-mode
    // picture (133, 35), the multi browse button (268, 14) and the master volume (723, 20).
    {CaptionSet::TopStrip, "Wide", 0, 43, 28},
    // The command menu draws no face of its own: the caption is its face.
    {CaptionSet::TopStrip, "Commands", 30, 25, 86, 26, true},
    {CaptionSet::TopStrip, "Live Mode", 123, 50, 60},
    {CaptionSet::TopStrip, "Browse", 253, 2, 60},
    {CaptionSet::TopStrip, "Master", 679, 21, 40},
    // The mixer's columns: mute (115) and solo (139), part names (176), level (419),
    // pan (584) and the four aux sends.
    {CaptionSet::Mixer, "Mute", 110, 92, 26},
    {CaptionSet::Mixer, "Solo", 136, 92, 26},
    {CaptionSet::Mixer, "Part", 176, 92, 224},
    {CaptionSet::Mixer, "Level", 419, 92, 128},
    {CaptionSet::Mixer, "Pan", 579, 92, 50},
    {CaptionSet::Mixer, "Aux 1", 670, 92, 40},
    {CaptionSet::Mixer, "Aux 2", 722, 92, 40},
    {CaptionSet::Mixer, "Aux 3", 774, 92, 40},
    {CaptionSet::Mixer, "Aux 4", 826, 92, 40},
    // The Live page's header: the settings switch (516, 109) and Latch Panic (764, 107).
    {CaptionSet::LiveHeader, "Settings", 466, 113, 48},
    {CaptionSet::LiveHeader, "Latch Panic", 754, 95, 80},
    {CaptionSet::LiveSwitch, "Live", 309, 113, 36},
    {CaptionSet::StackHeader, "Stack", 305, 113, 40},
    {CaptionSet::StackHeader, "Presets", 460, 114, 46},
    // The Live list's columns: browse icon (60, its heading beside the part list's
    // column at its left), latch (397), level (522), mute (766)
    // and solo (817).
    {CaptionSet::LiveRows, "Patch", 60, 136, 40},
    {CaptionSet::LiveRows, "Latch", 392, 136, 40},
    {CaptionSet::LiveRows, "Level", 552, 136, 60},
    {CaptionSet::LiveMuteSolo, "Mute", 758, 136, 40},
    {CaptionSet::LiveMuteSolo, "Solo", 809, 136, 40},
    // The System page: the streaming sliders (167, 254 and 289), the master tune
    // (377, 116), the scale (377, 151), the menus of the column at 498 (from 249, 35
    // apart) and the controllers' column (748, from 117).
    {CaptionSet::System, "Stream Buffer", 58, 255, 104},
    {CaptionSet::System, "Stream Brake", 58, 290, 104},
    {CaptionSet::System, "Master Tune", 298, 120, 76},
    {CaptionSet::System, "Scale", 298, 155, 76},
    {CaptionSet::System, "Layer Switching", 386, 253, 108},
    {CaptionSet::System, "Sync Tabs", 386, 288, 108},
    {CaptionSet::System, "Round Robin", 386, 323, 108},
    {CaptionSet::System, "Start Page", 386, 358, 108},
    {CaptionSet::System, "Browser Folder", 386, 393, 108},
    {CaptionSet::System, "Sound Designer", 386, 428, 108},
    {CaptionSet::System, "Controllers", 748, 103, 109},
    // The information page: the inventory toggle (29, 334); on its first page the
    // button to its other page (30, 300) and the update indicator (30, 407).
    {CaptionSet::Information, "Inventory", 57, 340, 60},
    {CaptionSet::InformationFirst, "Details", 74, 304, 50},
    {CaptionSet::InformationFirst, "Updates", 54, 411, 50},
    // The picture page: its button (30, 300) leads to the information page.
    {CaptionSet::PicturePage, "Information", 74, 302, 80},
    // A layer's Filter page: the module's on toggle (351, 18), its routing (376, 67)
    // and distortion order (376, 226) switches, its balance (333, 98) and gain
    // (333, 159) sliders, the knobs at 286 (cutoff 290, resonance 357, spread 424,
    // key tracking 491 and envelope depth 558, the last two over their invert
    // toggles at 329); each filter's on toggle (81, 67) and its cutoff (145),
    // resonance (208) and spread (269) sliders from 49, the second filter 611 right.
    {CaptionSet::LayerFilter, "Filter", 370, 19, 40},
    {CaptionSet::LayerFilter, "Routing", 320, 71, 52},
    {CaptionSet::LayerFilter, "Distortion", 310, 230, 62},
    {CaptionSet::LayerFilter, "Balance", 270, 100, 60},
    {CaptionSet::LayerFilter, "Gain", 270, 161, 60},
    {CaptionSet::LayerFilter, "Cutoff", 280, 328, 60},
    {CaptionSet::LayerFilter, "Resonance", 347, 328, 60},
    {CaptionSet::LayerFilter, "Spread", 414, 328, 60},
    {CaptionSet::LayerFilter, "Key Track", 487, 329, 48},
    {CaptionSet::LayerFilter, "Env Depth", 553, 329, 50},
    {CaptionSet::LayerFilter, "Filter 1", 124, 72, 50},
    {CaptionSet::LayerFilter, "Cutoff 1", 49, 132, 100},
    {CaptionSet::LayerFilter, "Resonance 1", 49, 195, 100},
    {CaptionSet::LayerFilter, "Spread 1", 49, 256, 100},
    {CaptionSet::LayerFilter, "Filter 2", 735, 72, 50},
    {CaptionSet::LayerFilter, "Cutoff 2", 660, 132, 100},
    {CaptionSet::LayerFilter, "Resonance 2", 660, 195, 100},
    {CaptionSet::LayerFilter, "Spread 2", 660, 256, 100},
    // The part's header row: the layers' on switches (405 and 475), the effects switch
    // (545) and the arpeggiator's (615), at 145.
    {CaptionSet::PartHeader, "Layer A", 419, 146, 48},
    {CaptionSet::PartHeader, "Layer B", 489, 146, 48},
    {CaptionSet::PartHeader, "Effects", 559, 146, 48},
    {CaptionSet::PartHeader, "Arp", 629, 146, 30},
    // The velocity page: each layer's on switch (139, 335) and its amplitude (383) and
    // filter (459) velocity knobs at 154, layer B's 549 right, and the way back
    // (560, 164). The curve and its sliders are named in the curve's own pane.
    {CaptionSet::VelocityPage, "Layer A", 158, 337, 50},
    {CaptionSet::VelocityPage, "Amp Velocity", 139, 424, 70},
    {CaptionSet::VelocityPage, "Filter Velocity", 134, 500, 80},
    {CaptionSet::VelocityPage, "Layer B", 707, 337, 50},
    {CaptionSet::VelocityPage, "Amp Velocity", 688, 424, 70},
    {CaptionSet::VelocityPage, "Filter Velocity", 683, 500, 80},
    {CaptionSet::VelocityPage, "Back", 592, 173, 36},
    // A layer's Mod Matrix page: its rows' smoothing sliders (22), mute (103) and invert
    // (145) switches, source menus (203), depth sliders (365), target menus (535), the
    // targets' values (707) and the all-layers switches (862), the first row at 212.
    {CaptionSet::ModMatrix, "Smooth", 22, 199, 60},
    {CaptionSet::ModMatrix, "Mute", 91, 199, 36},
    {CaptionSet::ModMatrix, "Invert", 133, 199, 36},
    {CaptionSet::ModMatrix, "Source", 203, 199, 120},
    {CaptionSet::ModMatrix, "Depth", 365, 199, 100},
    {CaptionSet::ModMatrix, "Target", 535, 199, 150},
    {CaptionSet::ModMatrix, "Value", 707, 199, 100},
    {CaptionSet::ModMatrix, "Layers", 852, 199, 38},
};

} // namespace

int placeCaptions(GOPane* pane, CaptionSet set, double x, double y, std::vector<kit::View*>* placed)
{
    if (!pane)
        return 0;
    int count = 0;
    for (const Caption& c : kCaptions) {
        if (c.set != set)
            continue;
        auto* label = new TextLabel(x + c.x, y + c.y, c.width, c.height > 0 ? c.height : kit::art::kCaptionHeight,
                                    nullptr, 0.0f, -1, c.face ? 1 : 0);
        if (c.face)
            label->setFrameColor(kit::art::kScale);
        label->styleAsCaption();
        label->setText(c.text);
        pane->addView(label);
        if (placed)
            placed->push_back(label);
        ++count;
    }
    return count;
}
