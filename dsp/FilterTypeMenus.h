#pragma once

// The filter-type menus of the dual filter kernel: the full menu (35 entries,
// "Off" first) and the envelope filter's menu (31 entries: the full menu
// without the four "Murrik" entries). Each entry maps to an internal type of
// the kernel. Entries outside a menu give type 0 and the empty name.
constexpr int kFilterMenuSize = 35;
constexpr int kEnvelopeFilterMenuSize = 31;

int filterMenuType(int entry);
// The menu entry of an internal type; -1 for a type no entry has (1, 5, 6, 8, 18, or
// one outside the kernel's types).
int filterMenuEntryOfType(int type);
// A stored type number as the kernel takes it: 0 (off) to 39, anything else 0.
int filterTypeNumber(int type);
constexpr int kFilterTypeCount = 39;
const char* filterMenuName(int entry);
int envelopeFilterMenuType(int entry);
const char* envelopeFilterMenuName(int entry);
