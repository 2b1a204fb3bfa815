// A LOOP element as the full reader and the suite reader take it: matched
// against named recordings, cut, sequenced, copied and written back.
#include "FuzzSupport.h"
#include "Loop.h"
#include "LoopAnalyser.h"
#include "MemoryAudioFile.h"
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
    // Recordings known by name only (no file behind them).
    static MemoryAudioFile kick("/nonexistent/Kick/audio", "Kick");
    static MemoryAudioFile snare("/nonexistent/Snare/audio", "Snare");
    MemoryAudioFile* files[2] = {&kick, &snare};
    // Two entries, one for each recording in files: place 0 holds 7 and place 1 holds 8.
    IntArray classMap;
    classMap.add(7);
    classMap.add(8);
    SimpleString error;
    std::unique_ptr<Loop> full(Loop::readLoop(element, 2, files, 1, &classMap, nullptr, &error));
    // Starts as null so that kept holds nothing if the suite reader leaves it alone. A loop handed
    // out here is owned by kept and freed with the other two.
    Loop* unmatched = nullptr;
    std::unique_ptr<Loop> suiteLoop(Loop::readSuiteLoop(element, 2, files, &unmatched));
    std::unique_ptr<Loop> kept(unmatched);
    // The three results take the same path, and each may be null when its reader gave no loop,
    // hence the skip below.
    for (Loop* loop : {full.get(), suiteLoop.get(), kept.get()}) {
        if (!loop)
            continue;
        // All edits are made on a copy, so the loops that were read stay as they are. The slice
        // and step loops below are declared after it and are therefore destroyed before it.
        Loop copy(*loop, nullptr, 1);
        copy.sortSlices();
        copy.reorderSlicesBySequence();
        std::unique_ptr<Loop> slice(copy.makeSliceLoop(0, "s", 0, 1, 0));
        std::unique_ptr<Loop> step(copy.makeStepLoop(0, "t"));
        copy.setSequenceStepRange(0, 10, -1, 1);
        copy.remapSliceIndex(0, 1);
        // The writer holds a pointer to this string, so it has to be declared first and outlive
        // the writer.
        SimpleString out;
        XmlDocument writer(&out);
        XmlElement handle;
        writer.beginWriting(handle);
        handle.openTag("LOOP");
        copy.writeXml(handle, nullptr, -1, 1);
        handle.closeTag("LOOP");
        writer.close();
    }
    return 0;
}
