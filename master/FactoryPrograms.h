#pragma once
// The factory program list of a part: 128 names, eleven of them category
// headings " --- <category> ---" (the first record is one), the last four
// "unused". Written by tools/tables/make_factory_programs.py.
constexpr int kFactoryProgramCount = 128;
extern const char* const kFactoryProgramNames[kFactoryProgramCount];
