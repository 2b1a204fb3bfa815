#pragma once
// SampleWaveform: one round robin of a velocity layer: an audio file with its
// root note, level and place in the round-robin cycle.
//
// The file is usually stored relative, so that libraries can move; it is
// looked for in the owner group's folder, the library's folder and the extra
// sample folders (audioSearchFolders). Once a file was found through a
// library folder, every search tries library folders first (a process-wide
// hint) until such an attempt fails.
#include "SampleDbObject.h"

#include <atomic>

class SampleFile;
class SampleFileSpigot;
class SampleLibrary;
class SoundGroup;
class StringList;

class SampleWaveform : public SampleDbObject {
public:
    SampleWaveform();
    ~SampleWaveform() override;

    // <SampleWaveform RoundRobinSequenceNum BaseNote AudioFilePath Level A440>,
    // the path written relative to the first search folder when it is absolute.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "SampleWaveform"; }
    SampleDbObject* createEmpty() const override { return new SampleWaveform(); }

    // The writer of a velocity layer's own file: with a base folder, only a
    // waveform with a tap is written, its path relative to the base folder
    // when it lies inside it. Without one, as writeXml.
    int writeXmlWithBase(XmlElement& element, const char* baseFolder);

    // Level, path, base note, A440 and round-robin number; no tap or owners.
    void copyFrom(const SampleWaveform& other);

    // 1 with the full path in out when the file exists; 0 with the last path
    // tried in out.
    int resolveAudioFilePath(SimpleString& out) const;
    // Appends the folders the searches use: the owner group's own folder, the
    // library folder (each when it exists), then the extra sample folders.
    void collectSearchFolders(StringList& list) const;

    // The tap the database attached; a waveform with a tap is playable.
    SampleFileSpigot* getTap() const { return tap.load(std::memory_order_acquire); }
    void setTap(SampleFileSpigot* spigot) { tap.store(spigot, std::memory_order_release); }
    // A tap is attached (in mode 3, the sample with its reversed copy, when asked).
    bool isPlayable(int mode3Only) const;

    SimpleString audioFilePath;
    int32_t baseNote = -1;
    int32_t roundRobinSequenceNum = 0;
    std::atomic<SampleFileSpigot*> tap{nullptr};
    float a440 = 1.0f;
    float level = 1.0f;
    // Level and A440 as loaded, before any offset of the zone editor (-1: not known).
    float referenceLevel = -1.0f;
    float referenceA440 = -1.0f;
    float runTimeValues[2] = {-1.0f, -1.0f};
    SoundGroup* ownerGroup = nullptr;
    SampleLibrary* library = nullptr;
};

// The opened sample file of the waveform (the caller deletes it), or null with
// an error code in *outError. On success the waveform's path becomes the full
// path that worked. A missing file is only logged.
SampleFile* getSampleFileInfo(SampleWaveform* waveform, int* outError);

// The process-wide library-path hint.
bool libraryPathHintIsSet();
void setLibraryPathHint(bool on);
