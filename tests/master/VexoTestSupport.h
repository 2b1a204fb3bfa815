#pragma once
// The product's part engine under test: a lone part built as its master
// builds it (no database, host or loader of a master), with the hooks the
// tests watch (the flourish loop restart, the module read), and small helpers
// for MIDI records, sounding notes and files.
#include "SimpleString.h"
#include "TestSupport.h"
#include "VexoEngine.h"
#include "VstEventRecords.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class VexoProbe : public VexoEngine {
public:
    explicit VexoProbe(int part = 0) : VexoEngine(nullptr, part, 756 + 2974 * part, nullptr, nullptr, nullptr, 0, nullptr)
    {
    }

    void restartFlourishLoop(int note, int velocity, int offset) override
    {
        restarts.push_back({note, velocity, offset});
    }
    int readWriteModules(XmlElement& element, uint32_t flags, int writing) override
    {
        if (!writing && duringModuleRead)
            duringModuleRead();
        return VexoEngine::readWriteModules(element, flags, writing);
    }

    int pendingStop() const { return stopState_; }
    VoiceBase* head() { return activeVoiceHead_.get(); }
    void clearPendingStop() { stopState_ = 0; }
    using SynthEngine::startRecord_;

    struct Restart {
        int note, velocity, offset;
    };
    std::vector<Restart> restarts;
    std::function<void()> duringModuleRead;
};

// One MIDI record as the event queue hands it to the part.
inline int sendMidi(VexoEngine& engine, int status, int data1, int data2, int tag = 0, int offset = 0)
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof event;
    event.deltaFrames = offset;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    event.reserved2 = static_cast<char>(tag);
    return engine.handleEvent(reinterpret_cast<VstEvent*>(&event), 0);
}

// The notes the part's voices sound.
inline std::vector<int> soundingNotes(SynthEngine& engine)
{
    struct Collector : SynthEngine::SoundingNoteCollector {
        void add(const SynthEngine::SoundingNote& note) override { notes.push_back(note.note); }
        std::vector<int> notes;
    } collector;
    engine.listSoundingNotes(collector);
    return collector.notes;
}

inline std::string writeTestFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + "/" + name;
    brastel::test::writeFileBytes(path, text);
    return path;
}

// The two header lines every document file of the system starts with.
inline std::string xmlHeader()
{
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
           "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n";
}
