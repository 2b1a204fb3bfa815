#pragma once
// The constant values of the section correction sets, made at build time by
// tools/tables/make_section_corrections.py. Each set has three tables:
// frequency factor, middle term, damping factor. Three-axis tables run
// u (26) outermost, then v (25), then w (11); four-axis tables run u (26),
// v (25), w1 (13), w2 (13).
extern const double correction3DTables[3][7150];
extern const double notchTables[3][7150];
extern const double lowpassTables[3][7150];
extern const double bandpassTables[3][7150];
extern const double highpassZeroTables[3][7150];
extern const double correction4DTables[3][109850];
