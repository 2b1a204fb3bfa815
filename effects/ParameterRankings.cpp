/*
 * Looks up which parameter an effect assigns to a rank, using records parsed from an XML file. The
 * free functions share one static list, which processRankings fills on first use; lookups after
 * that only read it. When loading fails the list stays empty, and each lookup then returns the
 * rank it was given.
 */
#include "ParameterRankings.h"

#include "ArchiveXmlDocument.h"
#include "DiagnosticsLog.h"
#include "EffectUnit.h"
#include "FileOperations.h"
#include "ProductInfo.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cstdio>
#include <mutex>

ParameterRankingList::~ParameterRankingList()
{
    // The cast restores the record type, so that delete runs its destructor and effectName is
    // released.
    for (int i = 0; i < records_.count(); ++i)
        delete static_cast<ParameterRanking*>(records_.at(i));
}

const ParameterRanking* ParameterRankingList::at(int index) const
{
    return static_cast<const ParameterRanking*>(records_.at(index));
}

bool ParameterRankingList::load(const SimpleString& path)
{
    ArchiveXmlDocument document(path);
    XmlElement top;
    if (!document.load(top))
        return false;
    // The document node's first element is the root; its children are the entries.
    XmlElement root;
    if (!top.nextChild(root))
        return false;
    XmlElement child;
    while (root.nextChild(child)) {
        if (child.name.compare("fx") != 0)
            continue;
        SimpleString effect;
        if (!child.getAttribute("effect", effect))
            continue;
        auto* record = new ParameterRanking;
        record->effectName.assign(effect.text());
        char key[16];
        for (int i = 0; i < 4; ++i) {
            std::snprintf(key, sizeof key, "p%d", i + 1);
            // The file counts parameters from 1 and the record from 0, so p1="5" is stored as 4. A
            // missing attribute yields i, the same answer as for an effect without a record.
            record->rankParameters[i] = child.intAttribute(key, i + 1) - 1;
        }
        for (int i = 0; i < 16; ++i) {
            std::snprintf(key, sizeof key, "m%d", i + 1);
            record->parameterValues[i] = child.intAttribute(key, 0);
        }
        // The list owns the record from here on. Duplicate names are kept, but lookups stop at the
        // first one.
        records_.addPointer(record);
    }
    return true;
}

int ParameterRankingList::rankedParameter(const SimpleString& effectName, int rank, int* value) const
{
    for (int i = 0; i < records_.count(); ++i) {
        const ParameterRanking* record = at(i);
        if (record->effectName.compareNoCase(&effectName) != 0)
            continue;
        if (rank < 0 || rank > 3)
            return rank;
        const int parameter = record->rankParameters[rank];
        // The parameter comes from the file and may lie outside 0 to 15, so it is checked before
        // indexing. The caller's value then stays untouched, although the parameter is still
        // returned.
        if (value && parameter >= 0 && parameter < 16)
            *value = record->parameterValues[parameter];
        return parameter;
    }
    return rank;
}

void parameterRankingsPath(SimpleString& path)
{
    applicationSupportPath(path, "Quillmont", 1);
    path.append("/MORVA");
    // Runs before the product folder is appended, so links at that folder or below it are not
    // resolved here.
    resolveSymbolicLink(path);
    SimpleString product;
    productInfoProvider().getProductInfo(&product, nullptr, nullptr, nullptr, nullptr);
    path.append("/");
    path.append(product);
    path.append("/Defaults/Parameter Rankings/ParameterRankings.xml");
}

namespace {

ParameterRankingList& processRankings()
{
    static ParameterRankingList list;
    static std::once_flag loaded;
    // Other threads wait here until the load has ended, so none sees a partly filled list.
    std::call_once(loaded, [] {
        SimpleString path;
        parameterRankingsPath(path);
        if (!list.load(path))
            logMessage("Cannot find  param ranking priority file");
    });
    return list;
}

} // namespace

int rankedParameter(const SimpleString& effectName, int rank, int* value)
{
    return processRankings().rankedParameter(effectName, rank, value);
}

int rankedParameterOfUnit(EffectUnit& unit, int rank, int* value)
{
    // Starts as an empty string, so the name is terminated even if getEffectName writes nothing.
    char name[kEffectTextSize] = "";
    unit.getEffectName(name);
    return rankedParameter(SimpleString(name), rank, value);
}
