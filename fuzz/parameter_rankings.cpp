// "ParameterRankings.xml": the list read from a file, then asked for every
// rank of the effects it names and of names it does not.
#include "FuzzSupport.h"
#include "ParameterRankings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParameterRankingList list;
    if (!list.load(SimpleString(brastel::fuzz::inputFile(data, size, ".xml"))))
        return 0;
    for (int i = 0; i <= list.count(); ++i) {
        const ParameterRanking* record = list.at(i);
        const SimpleString name(record ? record->effectName.text() : "No Such Effect");
        for (int rank = -1; rank <= 4; ++rank) {
            int value = 0;
            list.rankedParameter(name, rank, &value);
        }
    }
    return 0;
}
