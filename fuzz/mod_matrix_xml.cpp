// A part's modulation rows read from an outside element: all rows or one
// layer's rows (imported into free rows), at the current and an older data
// version, with and without the value flag. Every row must then name a
// source and target of the lists, and what is written back must parse and
// read back to the same rows.
#include "../tests/engine/PartEngineUnderTest.h"
#include "FuzzSupport.h"
#include "ModSourceTable.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdlib>

namespace {

constexpr int kFirst = 1695;
constexpr int kRows = 48;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Built once (a build costs far more than a read); the rows are reset for
// every use, with a few routings of both layers in place.
PartEngineUnderTest& engine(int which)
{
    static PartEngineUnderTest engines[2];
    PartEngineUnderTest& e = engines[which];
    e.setLoadFlags(kLoadValues);
    for (int p = kFirst; p < kFirst + 7 * kRows; ++p)
        e.setParameter(p, 0, 0, 0.0f);
    for (int r = 0; r < 4; ++r) {
        e.setParameter(kFirst + 7 * r, 0, 0, indexToParameterValue(r + 1));
        e.setParameter(kFirst + 7 * r + 1, 0, 0, indexToParameterValue(r * 80 + 14));
    }
    return e;
}

int step(SynthEngine& e, int r, int k) { return parameterValueToIndex(e.getParameterValue(kFirst + 7 * r + k)); }

void checkRows(SynthEngine& e)
{
    const ModSourceTable& table = e.modulationTable();
    for (int r = 0; r < kRows; ++r) {
        check(step(e, r, 0) >= 0 && step(e, r, 0) <= table.modulatorCount());
        check(step(e, r, 1) >= 0 && step(e, r, 1) <= table.entryCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    const int layer = static_cast<int>(size % 3) - 1;
    const int version = size & 4 ? 24 : 25;
    PartEngineUnderTest& part = engine(0);
    part.setLoadFlags(size & 8 ? 0 : kLoadValues);
    part.modulationMatrixXml(element, kFirst, 0, layer, version);
    checkRows(part);

    SimpleString written(SimpleString::reserve1024);
    XmlDocument out(&written);
    XmlElement w;
    check(out.beginWriting(w));
    w.openTag("MOD_MATRIX");
    part.modulationMatrixXml(w, kFirst, 1, -1, -1);
    w.closeTag("MOD_MATRIX");
    check(out.close());

    XmlDocument back(&written);
    XmlElement backRoot, backElement;
    check(back.load(backRoot) && backRoot.nextChild(backElement));
    PartEngineUnderTest& copy = engine(1);
    copy.modulationMatrixXml(backElement, kFirst, 0, -1, 25);
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < 2; ++k)
            check(step(copy, r, k) == step(part, r, k));
    return 0;
}
