#pragma once
// Parameter rankings: for each effect, which unit parameters its first four
// ranked controls address, and a small integer per parameter (the master's to
// interpret). Read from "ParameterRankings.xml" in the product's
// "Defaults/Parameter Rankings" folder, once per process, on the first question.
#include "PointerArray.h"
#include "SimpleString.h"

class EffectUnit;

struct ParameterRanking {
    SimpleString effectName;
    int rankParameters[4];    // 0-based unit parameter of ranks 0 to 3
    int parameterValues[16];  // the integers of unit parameters 0 to 15
};

// A list of rankings read from one file; owns its records.
class ParameterRankingList {
public:
    ParameterRankingList() = default;
    ~ParameterRankingList();
    ParameterRankingList(const ParameterRankingList&) = delete;
    ParameterRankingList& operator=(const ParameterRankingList&) = delete;

    // Appends a record per "fx" element with an "effect" attribute among the
    // root's children, in document order; false (and nothing added) when the
    // file cannot be read or parsed. Read through the archive-aware reader.
    bool load(const SimpleString& path);
    // The first record whose name equals effectName ignoring case; with it and
    // 0 <= rank <= 3 the rank's parameter (and, when that lies in 0..15 and
    // value is given, *value becomes its integer). Otherwise rank itself.
    int rankedParameter(const SimpleString& effectName, int rank, int* value) const;

    int count() const { return records_.count(); }
    const ParameterRanking* at(int index) const;

private:
    PointerArray records_;
};

// The file's path: <Application Support>/Quillmont/MORVA (links resolved)/
// <product folder>/Defaults/Parameter Rankings/ParameterRankings.xml.
void parameterRankingsPath(SimpleString& path);

// The process-wide list: loaded on the first call (from whichever thread, once),
// never again, even when the file was missing ("Cannot find  param ranking
// priority file" goes to the diagnostics log then).
int rankedParameter(const SimpleString& effectName, int rank, int* value);
// The same for the unit's effect name.
int rankedParameterOfUnit(EffectUnit& unit, int rank, int* value);
