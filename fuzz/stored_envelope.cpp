// A stored envelope element of a patch, read, played and written back.
#include "EnvelopeGenerator.h"
#include "FuzzSupport.h"
#include "StoredEnvelope.h"
#include "XmlDocument.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    StoredEnvelope envelope(8);
    envelope.readXml(element, false);
    const int n = envelope.count();
    // Reading must leave a count from 3 to kMaxStoredCount, however few or many points the element
    // holds.
    if (n < 3 || n > StoredEnvelope::kMaxStoredCount)
        std::abort();
    envelope.updateLengthKnob();

    // Whatever the document holds, the generator's output stays within 0..1.
    EnvelopeGenerator generator(envelope, envelope.getShape(0) % 2 == 0, 0);
    float values[128];
    int finished[128];
    for (int block = 0; block < 12; ++block) {
        // Blocks 0 to 7 run in mode 0, 8 and 9 in mode 1, 10 and 11 in mode 2. Every third block
        // is only 2 values long, so short and full blocks alternate within one run.
        const int mode = block < 8 ? 0 : (block < 10 ? 1 : 2);
        generator.renderBlock(block % 3 == 0 ? 2 : 128, mode, values, finished);
        // Only the values this block asked for are checked. The test is negated so that a NaN,
        // which fails every comparison, also aborts.
        for (int i = 0; i < (block % 3 == 0 ? 2 : 128); ++i)
            if (!(values[i] >= 0.0f && values[i] <= 1.0f))
                std::abort();
    }

    // Written and read back, the points return unchanged.
    SimpleString written(SimpleString::reserve1024);
    XmlDocument writer(&written);
    XmlElement out;
    if (!writer.beginWriting(out))
        return 0;
    out.openTag("ENV");
    // With true, readXml writes the points into the open element instead of reading them.
    envelope.readXml(out, true);
    out.closeTag("ENV");
    writer.close();
    XmlDocument reader(&written);
    XmlElement top, again;
    if (!reader.load(top) || !top.nextChild(again))
        std::abort();
    // Starts from 3 points, not 8, so an equal count has to come from the text.
    StoredEnvelope back(3);
    back.readXml(again, false);
    if (back.count() != n)
        std::abort();
    // Runs to n inclusive, one index past the last counted point, so that entry must survive too.
    for (int i = 0; i <= n; ++i)
        if (back.getLevel(i) != envelope.getLevel(i) || back.getTime(i) != envelope.getTime(i) ||
            back.getShape(i) != envelope.getShape(i))
            std::abort();
    return 0;
}
