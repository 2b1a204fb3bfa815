// A loop's "SLICESEQ" element: read with and without bar alignment, then
// looked up, edited, re-timed and written back.
#include "FuzzSupport.h"
#include "SliceSequence.h"
#include "TimeSignatureChoice.h"
#include "XmlDocument.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = brastel::fuzz::inputText(data, size);
    SimpleString text(input.c_str());
    XmlDocument doc(&text);
    XmlElement top;
    if (!doc.load(top))
        return 0;
    XmlElement element;
    if (!top.nextChild(element))
        return 0;
    // Each pass reads the element afresh, so the edits of the first pass do not reach the second.
    for (bool barAlign : {false, true}) {
        std::unique_ptr<SliceSequence> sequence(SliceSequence::readFromXml(barAlign, element, 120.0f));
        // An element may yield no steps; the reset comes before the lookups and edits below.
        if (sequence->count() == 0)
            sequence->reset(1);
        int first, last;
        sequence->stepRangeIn(0.0f, sequence->getLengthInQuarters(), &first, &last);
        // Kept outside the loop: each call gets the pointer the previous one left, so the steps
        // are asked in ascending order.
        const SliceSequenceStep* chainEnd = nullptr;
        for (int i = 0; i < sequence->count(); ++i)
            sequence->stepEndSeconds(i, &chainEnd, 120.0f);
        sequence->rotateToOnset(2);
        sequence->extendStepEnds();
        // The input's size picks the arguments, 3 to 14 and 0 to 6. A size of 25 gives 4 and 4.
        TimeSignatureChoice choice(3 + static_cast<int>(size % 12), static_cast<int>(size % 7));
        sequence->retime(&choice);

        SimpleString written;
        XmlDocument out(&written);
        XmlElement writer;
        out.beginWriting(writer);
        writer.openTag("SLICESEQ");
        sequence->writeToXml(writer);
        writer.closeTag("SLICESEQ");
        out.close();
    }
    return 0;
}
