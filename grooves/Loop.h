#pragma once
// Loop: one groove of the groove library: an audio recording (a
// MemoryAudioFile) cut into slices, plus an optional SliceSequence that says
// in which order and rhythm the slices play. Loops come from the LOOP
// elements of a loop suite's "data.xml" and are written back there; the
// arpeggiator keeps its pattern in a loop without audio.
//
// The loop owns its sequence, slices and lists. Its audio belongs to the
// suite (or whoever made the loop), except audio the loop opened itself
// (openLoopAudio), which it deletes with itself.
#include "GrowableArray.h"
#include "IntArray.h"
#include "LoopSlice.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "StringList.h"

class MemoryAudioFile;
class XmlElement;

class Loop : public SliceClassLookup {
public:
    Loop();
    Loop(const Loop& source, MemoryAudioFile* audioFile, int rebase);
    // A loop from parts: the slices, and a sequence from the step arrays when
    // begins are given; start 0, stop the audio's frame count. Unless
    // noPrepare is set, the audio's work buffers are prepared.
    Loop(MemoryAudioFile* audioFile, int noPrepare, const LoopSlice* slices, int sliceCount, int stepCount,
         float tempo, const int* stepBegins, const int* stepEnds, const int* stepSlices, int ticksPerQuarter,
         int numerator, int denominator);
    ~Loop() override;

    Loop& operator=(const Loop&) = delete;

    void assign(const Loop& source, MemoryAudioFile* audioFile, int copySubElements, int rebase);
    Loop* makeSliceLoop(int sliceIndex, const char* newName, int keepClass, int classNumber,
                        int drumKitLoopValue) const;
    Loop* makeStepLoop(int stepIndex, const char* newName) const;

    // ---- slices
    int sliceCount() const { return count; }
    LoopSlice* getSlice(int index) const;
    LoopSlice* addSlice(int begin, int end);
    void removeSlice(int index);
    void sortSlices();
    int getSliceClass(int index) const;
    void setSliceClass(int index, int value);
    int peekSliceClass(int index) const;
    void setSliceRange(int index, int begin, int end);
    void setSliceAltRange(int index, int begin, int end);
    void setSliceLk(int index, int value);
    void setSliceAc(int index, int value);
    void setSliceLevel(int index, float value);
    void setSlicePitch(int index, float value);
    void setSliceSize(int index, float value);
    void setSliceAkDc(int index, float ak, float dc);
    bool sliceClass(int sliceIndex, int* classNumber) const override;

    // ---- channels
    int isChannelSplit() const;
    int getChannelVariantCount() const;
    int collectSliceClasses(IntArray& classes) const;
    int getKey() const { return 0; }

    // ---- sequence
    void setSequenceStepRange(int stepIndex, int begin, int end, int sort);
    int remapSliceIndex(int from, int to);
    int reorderSlicesBySequence();
    void buildSequenceFromSlices(int numerator, int denominator, int firstSlice, int lastSlice, float bars);
    // 1 when appended; 0 when either loop lacks audio, the slice does not
    // exist or the audio could not be appended.
    int appendSliceFrom(const Loop& other, int sliceIndex, int keepClass);
    int layerLoop(const Loop& other);
    int chainLoop(const Loop& other);
    void dropSequence();
    void dump() const;
    int isSequenceLoop() const;
    int isAudioLoop() const;

    // ---- sub-elements and parameters
    int getSubElementNames(StringList& out) const;
    int getSubElement(int index, SimpleString& outName, int* outValue) const;
    void setSubElements(const StringList& names, const IntArray& values);
    void setParams(const LoopParamSet& parameters) { params = parameters; }

    // ---- cutting by an analyser (registered as 128)
    void autoSlice(int integerSetting, const float* p1to5, float floatSetting);

    // ---- XML
    // The reader of loop suites. A loop whose AUDIOFILENAME matches none of
    // the files gives null; with unmatched given it is handed back there
    // instead (audio null, the name kept for writing back).
    static Loop* readSuiteLoop(const XmlElement& element, int audioCount, MemoryAudioFile* const* audioFiles,
                               Loop** unmatched = nullptr);
    static Loop* readLoop(const XmlElement& element, int audioCount, MemoryAudioFile* const* audioFiles,
                          int readSequence, const IntArray* classMap, const StringList* searchFolders,
                          SimpleString* errorText);
    void writeXml(XmlElement& element, const char* audioPath, int classOverride, int writeName) const;

    // ---- audio ownership
    // The loop takes the file and deletes it with itself.
    void adoptAudio(MemoryAudioFile* file);
    bool ownsAudio() const { return ownedAudio != nullptr && ownedAudio == audio; }

    int32_t channelSplit = 0;
    SliceSequence* sequence = nullptr;
    int32_t start = 0;
    int32_t stop = 0;
    SimpleString name;
    MemoryAudioFile* audio = nullptr;
    // The AUDIOFILENAME of a loop whose audio was missing when it was read;
    // written back in place of the audio's name while the loop has no audio.
    SimpleString missingAudioName;
    int32_t drumKitLoop = 0;
    int32_t fill = 0;
    int32_t fgms = 0;
    int32_t prov = 0;
    LoopParamSet params;
    IntArray subElementValues;
    StringList subElementNames;

private:
    static Loop* readCommon(const XmlElement& element, SimpleString& audioName, float& tempo);
    static MemoryAudioFile* matchAudio(const SimpleString& audioName, int audioCount,
                                       MemoryAudioFile* const* audioFiles, bool* exact);
    LoopSlice* slot(int index) const { return static_cast<LoopSlice*>(slices.itemRef(index)); }
    int appendAudioOf(const Loop& other, bool merge);

    GrowableArray slices;
    int32_t count = 0;
    MemoryAudioFile* ownedAudio = nullptr;
};
