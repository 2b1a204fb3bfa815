#pragma once
// What the menus of the multichannel import pane offer and how their choices
// become the conversion's sublayer tags and channel assignments, apart from
// the controls so that the command-line tool maps channels the same way.
#include <cstdint>

class Index;
class StringList;

constexpr int kImportChannelMenus = 8;
constexpr int kImportSublayerMenus = 4;

// The nine items of a channel menu: "Sublayer 1 L (or mono)", "Sublayer 1 R",
// ... "Sublayer 4 R", "(not used)".
void importChannelMenuItems(StringList& out);
// The item a channel menu shows: the one stored under "RhEngine"/"ChMen<i>",
// else item i (the L item of sublayer i / 2 + 1 for even i, its R item for odd i).
int importChannelMenuChoice(int channel);
// Stores the chosen items of the channel and sublayer menus ("ChMen<i>",
// "SubMen<j>"), saved at once.
void storeImportMenuChoices(const int* channelChoices, int channelCount, const int* sublayerChoices,
                            int sublayerCount);
// The items of a sublayer menu: "(not used)", then the values of the tags
// "Sublayer_1" to "Sublayer_4" in the instrument index (may be null), or
// "DI", "Mic" and "Amp" when there are none.
void importSublayerMenuItems(Index* instrumentIndex, StringList& out);
// The chosen texts that name something: empty texts and "(not used)" left out.
void importChosenTexts(const StringList& chosen, StringList& out);
// The channel assignments of the chosen channel menu texts, one per
// channel: unused channels (empty or "(not used)") keep their place as
// "(not used)", except at the end, where they are left out (all unused: an
// empty list).
void importChannelAssignments(const StringList& chosen, StringList& out);
