#include "Loop.h"

#include "MemoryAudioFile.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxSubElementNames = 999;

// Frame and tick sums of values read from files may leave the int range:
// they are held at its ends.
int32_t held(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

int32_t heldTicks(double value)
{
    return value >= 2147483647.0 ? INT32_MAX : value <= -2147483648.0 ? INT32_MIN : (int32_t)value;
}

} // namespace

Loop::Loop() : name("unnamed", SimpleString::reserve256), slices(static_cast<int>(sizeof(LoopSlice))) {}

Loop::Loop(const Loop& source, MemoryAudioFile* audioFile, int rebase) : Loop()
{
    assign(source, audioFile, 1, rebase);
}

Loop::Loop(MemoryAudioFile* audioFile, int noPrepare, const LoopSlice* sliceRecords, int sliceRecordCount,
           int stepCount, float tempo, const int* stepBegins, const int* stepEnds, const int* stepSlices,
           int ticksPerQuarter, int numerator, int denominator)
    : Loop()
{
    for (int i = 0; sliceRecords && i < sliceRecordCount; ++i)
        slices.add(&sliceRecords[i]);
    count = sliceRecords && sliceRecordCount > 0 ? sliceRecordCount : 0;
    if (stepBegins && stepEnds && stepSlices && stepCount >= 0)
        sequence = new SliceSequence(false, stepBegins, stepEnds, stepSlices, stepCount, tempo, ticksPerQuarter,
                                     numerator, denominator, nullptr, nullptr);
    audio = audioFile;
    start = 0;
    stop = audio ? audio->frameCount : 0;
    if (audio && !noPrepare)
        audio->prepareWorkBuffers(0, nullptr);
}

Loop::~Loop()
{
    delete sequence;
    delete ownedAudio;
}

void Loop::adoptAudio(MemoryAudioFile* file)
{
    if (ownedAudio && ownedAudio != file)
        delete ownedAudio;
    if (audio == ownedAudio)
        audio = nullptr;
    ownedAudio = file;
    audio = file;
}

void Loop::assign(const Loop& source, MemoryAudioFile* audioFile, int copySubElements, int rebase)
{
    if (&source == this)
        return;
    audio = audioFile ? audioFile : source.audio;
    slices.clear();
    for (int i = 0; i < source.count; ++i)
        slices.add(source.slot(i));
    count = source.count;
    drumKitLoop = source.drumKitLoop;
    channelSplit = source.channelSplit;
    fill = source.fill;
    name.assign(source.name.text());
    prov = source.prov;
    missingAudioName.assign(source.missingAudioName.text());
    start = source.start;
    stop = audio ? audio->frameCount : source.start;
    if (source.sequence) {
        if (sequence)
            sequence->assign(source.sequence);
        else
            sequence = new SliceSequence(*source.sequence);
    }
    if (rebase && count > 0) {
        const int64_t oldSpan = (int64_t)slot(count - 1)->end - slot(0)->begin;
        for (int i = 0; i < count; ++i) {
            slot(i)->begin = slot(i)->altBegin;
            slot(i)->end = slot(i)->altEnd;
        }
        const int64_t newSpan = (int64_t)slot(count - 1)->end - slot(0)->begin;
        if (sequence && newSpan != 0) {
            const float sourceTempo = source.sequence ? source.sequence->tempo : 120.0f;
            sequence->tempo = sourceTempo * (float)oldSpan / (float)newSpan;
        }
        start = slot(0)->begin;
        stop = slot(count - 1)->end;
    }
    if (copySubElements) {
        subElementNames.clear();
        subElementValues.clear();
        for (int i = 0; i < source.subElementNames.count(); ++i) {
            subElementNames.addCString(source.subElementNames.textAt(i));
            subElementValues.setAt(i, source.subElementValues.at(i));
        }
    }
}

Loop* Loop::makeSliceLoop(int sliceIndex, const char* newName, int keepClass, int classNumber,
                          int drumKitLoopValue) const
{
    LoopSlice* source = getSlice(sliceIndex);
    if (!source)
        return nullptr;
    Loop* loop = new Loop();
    loop->name.assign(newName ? newName : "");
    loop->start = start;
    loop->stop = 0;
    loop->audio = audio;
    loop->drumKitLoop = drumKitLoopValue;
    LoopSlice copy = *source;
    if (!keepClass)
        copy.sliceClass = classNumber;
    loop->slices.add(&copy);
    loop->count = 1;
    return loop;
}

Loop* Loop::makeStepLoop(int stepIndex, const char* newName) const
{
    if (!sequence || stepIndex < 0 || stepIndex >= sequence->count())
        return nullptr;
    const SliceSequenceStep* step = sequence->stepAt(stepIndex);
    LoopSlice* source = getSlice(step->sliceIndex);
    if (!source)
        return nullptr;
    Loop* loop = new Loop();
    loop->name.assign(newName ? newName : "");
    loop->start = start;
    loop->audio = audio;
    loop->slices.add(source);
    loop->count = 1;
    const int length = held((int64_t)step->end - step->begin);
    const int begins[2] = {0, length};
    const int ends[1] = {length};
    const int slicesOfSteps[1] = {0};
    loop->sequence = new SliceSequence(false, begins, ends, slicesOfSteps, 1, sequence->tempo,
                                       (int)sequence->ticksPerQuarter, sequence->numerator, sequence->denominator,
                                       nullptr, nullptr);
    loop->sequence->ticksPerQuarter = sequence->ticksPerQuarter;
    return loop;
}

// ---- slices ---------------------------------------------------------------------------------

LoopSlice* Loop::getSlice(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return slot(index);
}

LoopSlice* Loop::addSlice(int begin, int end)
{
    LoopSlice slice = LoopSlice::make(begin, end);
    if (slices.count() > count)
        std::memcpy(slot(count), &slice, sizeof slice);
    else
        slices.add(&slice);
    return slot(count++);
}

void Loop::removeSlice(int index)
{
    if (index < 0 || index >= count)
        return;
    std::memmove(slot(index), slot(index + 1), sizeof(LoopSlice) * (size_t)(count - index - 1));
    --count;
}

void Loop::sortSlices()
{
    if (count < 2)
        return;
    LoopSlice* first = slot(0);
    std::stable_sort(first, first + count,
                     [](const LoopSlice& a, const LoopSlice& b) { return a.begin < b.begin; });
}

int Loop::getSliceClass(int index) const
{
    const LoopSlice* slice = getSlice(index);
    return slice ? slice->sliceClass : 0;
}

void Loop::setSliceClass(int index, int value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->sliceClass = value;
}

int Loop::peekSliceClass(int index) const
{
    if (!slices.items())
        return 0;
    const LoopSlice* slice = getSlice(index);
    return slice ? slice->sliceClass : 0;
}

bool Loop::sliceClass(int sliceIndex, int* classNumber) const
{
    const LoopSlice* slice = getSlice(sliceIndex);
    if (!slice)
        return false;
    *classNumber = slice->sliceClass;
    return true;
}

void Loop::setSliceRange(int index, int begin, int end)
{
    if (LoopSlice* slice = getSlice(index)) {
        slice->begin = begin;
        slice->end = end;
    }
}

void Loop::setSliceAltRange(int index, int begin, int end)
{
    if (LoopSlice* slice = getSlice(index)) {
        slice->altBegin = begin;
        slice->altEnd = end;
    }
}

void Loop::setSliceLk(int index, int value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->lk = value;
}

void Loop::setSliceAc(int index, int value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->ac = value;
}

void Loop::setSliceLevel(int index, float value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->voice.lv = value;
}

void Loop::setSlicePitch(int index, float value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->voice.pt = value;
}

void Loop::setSliceSize(int index, float value)
{
    if (LoopSlice* slice = getSlice(index))
        slice->sz = value;
}

void Loop::setSliceAkDc(int index, float ak, float dc)
{
    if (LoopSlice* slice = getSlice(index)) {
        slice->voice.ak = ak;
        slice->voice.dc = dc;
    }
}

// ---- channels -------------------------------------------------------------------------------

int Loop::isChannelSplit() const
{
    if (!audio || audio->channelCount <= 1)
        return 0;
    if (audio->channelCount == 2)
        return channelSplit;
    return 1;
}

int Loop::getChannelVariantCount() const
{
    if (!audio || audio->channelCount <= 1)
        return 1;
    if (audio->channelCount == 2)
        return channelSplit ? 3 : 1;
    return audio->channelCount + 1;
}

int Loop::collectSliceClasses(IntArray& classes) const
{
    const int variants = getChannelVariantCount();
    for (int i = 0; i < count; ++i) {
        const int base = slot(i)->sliceClass;
        for (int j = 0; j < variants; ++j)
            classes.addUnique(held(base < 0 ? (int64_t)base - j : (int64_t)base + j));
    }
    return count;
}

// ---- sequence -------------------------------------------------------------------------------

void Loop::setSequenceStepRange(int stepIndex, int begin, int end, int sort)
{
    if (!sequence)
        return;
    SliceSequenceStep* step = sequence->stepAt(stepIndex);
    if (!step)
        return;
    const int64_t length = (int64_t)step->end - step->begin;
    step->begin = begin;
    step->end = end < 0 ? held(begin + length) : end;
    if (sort)
        sequence->sortSteps(false);
}

int Loop::remapSliceIndex(int from, int to)
{
    if (!sequence || from >= sequence->count() || to >= sequence->count())
        return 0;
    for (int i = 0; i < sequence->count(); ++i) {
        SliceSequenceStep* step = sequence->stepAt(i);
        if (step->sliceIndex == from)
            step->sliceIndex = to;
    }
    return 1;
}

int Loop::reorderSlicesBySequence()
{
    if (!sequence)
        return 0;
    const int n = std::min(sequence->count(), count);
    // The ranges are taken before any slice changes, so that a step reading
    // a slice already given a new range still finds the original one.
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < count; ++i)
        ranges.emplace_back(slot(i)->begin, slot(i)->end);
    for (int i = 0; i < n; ++i) {
        SliceSequenceStep* step = sequence->stepAt(i);
        if (step->sliceIndex < 0 || step->sliceIndex >= count)
            continue;
        const std::pair<int, int> range = ranges[(size_t)step->sliceIndex];
        step->sliceIndex = i;
        slot(i)->begin = range.first;
        slot(i)->end = range.second;
    }
    return 1;
}

void Loop::buildSequenceFromSlices(int numerator, int denominator, int firstSlice, int lastSlice, float bars)
{
    if (denominator < 1 || !(bars >= 0.1f) || !audio)
        return;
    audio->ensureLoaded();
    // Without frames, or with an empty span, no tempo exists.
    if (audio->frameCount <= 0 || stop <= start || !(audio->sampleRate > 0.0f))
        return;
    const float rate = audio->sampleRate;
    const float tempo = (float)numerator * bars * (4.0f / (float)denominator) /
                        ((float)(stop - start) / rate / 60.0f);
    if (!(tempo > 0.0f))
        return;
    const int ticksPerQuarter = sequence ? (int)sequence->ticksPerQuarter : 980;
    const int first = std::max(firstSlice, 0);
    int last = lastSlice >= 0 && lastSlice > first ? lastSlice : count - 1;
    last = std::min(last, count - 1);
    const bool stereoJoined = audio->channelCount == 2 && !channelSplit;
    const int lanes = stereoJoined ? 1 : std::max(audio->channelCount, 1);
    const double ticksPerFrame = (double)ticksPerQuarter / ((double)rate / ((double)tempo / 60.0));
    std::vector<int> begins, ends, sliceIndexes, channels;
    const int firstBegin = first <= last ? slot(first)->begin : 0;
    for (int i = first; i <= last; ++i) {
        const LoopSlice* slice = slot(i);
        const int64_t offset = (int64_t)(slice->begin % audio->frameCount) - firstBegin;
        const int64_t length = std::max<int64_t>(0, (int64_t)slice->end - slice->begin);
        const int stepBegin = heldTicks((double)offset * ticksPerFrame);
        const int stepEnd = heldTicks((double)(length + offset) * ticksPerFrame);
        for (int j = 0; j < lanes; ++j) {
            begins.push_back(stepBegin);
            ends.push_back(stepEnd);
            sliceIndexes.push_back(i);
            channels.push_back(stereoJoined ? -1 : j);
        }
    }
    const int steps = (int)begins.size();
    begins.push_back(steps > 0 ? ends.back() : 0);
    ends.push_back(begins.back());
    sliceIndexes.push_back(-1);
    channels.push_back(-1);
    SliceSequence built(false, begins.data(), ends.data(), sliceIndexes.data(), steps, tempo, ticksPerQuarter,
                        numerator, denominator, nullptr, channels.data());
    if (sequence) {
        sequence->assign(&built);
        sequence->tempo = tempo;
    } else {
        sequence = new SliceSequence(built);
    }
}

int Loop::appendSliceFrom(const Loop& other, int sliceIndex, int keepClass)
{
    const LoopSlice* source = other.getSlice(sliceIndex);
    if (!audio || !other.audio || !source)
        return 0;
    // The slice's range is held to the other file's frames.
    const int sourceFrames = other.audio->frameCount;
    const int begin = std::clamp(source->begin, 0, sourceFrames);
    const int end = std::clamp(source->end, begin, sourceFrames);
    float* left = other.audio->getChannel(0);
    float* right = other.audio->getChannel(1);
    if (!left)
        return 0;
    if (!right)
        right = left;
    const float* from[2] = {left + begin, right + begin};
    const int oldFrames = audio->frameCount;
    if (!audio->appendFrames(from, 2, end - begin))
        return 0;
    LoopSlice copy = *source;
    copy.begin = oldFrames;
    copy.end = held((int64_t)oldFrames + (end - begin));  // the frames that were appended
    if (!keepClass)
        copy.sliceClass = 0;
    LoopSlice* added = addSlice(0, 0);
    *added = copy;
    return 1;
}

int Loop::appendAudioOf(const Loop& other, bool merge)
{
    if (!audio || !other.audio)
        return 0;
    const int otherChannels = std::min(other.audio->channelCount, MemoryAudioFile::kMaxChannels);
    const float* from[MemoryAudioFile::kMaxChannels] = {};
    for (int c = 0; c < otherChannels; ++c)
        from[c] = other.audio->getChannel(c);
    if (otherChannels < 1 || !from[0])
        return 0;
    const int added = other.audio->frameCount;
    const int oldFrames = audio->frameCount;
    const int oldSlices = count;
    if (!audio->appendFrames(from, otherChannels, added))
        return 0;
    stop += added;
    if (other.audio != audio)
        other.audio->unload();
    for (int i = 0; i < other.count; ++i) {
        LoopSlice copy = *other.slot(i);
        copy.begin = held((int64_t)copy.begin + oldFrames);
        copy.end = held((int64_t)copy.end + oldFrames);
        *addSlice(0, 0) = copy;
    }
    if (sequence && other.sequence) {
        SliceSequence shifted(*other.sequence);
        for (int i = 0; i + 1 < shifted.count(); ++i)
            shifted.stepAt(i)->sliceIndex += oldSlices;
        if (merge)
            sequence->merge(&shifted);
        else
            sequence->appendSequence(shifted);
    }
    return 1;
}

int Loop::layerLoop(const Loop& other)
{
    return appendAudioOf(other, true);
}

int Loop::chainLoop(const Loop& other)
{
    return appendAudioOf(other, false);
}

void Loop::dropSequence()
{
    delete sequence;
    sequence = nullptr;
}

void Loop::dump() const
{
    if (sequence)
        sequence->dump("  Sequence:");
}

int Loop::isSequenceLoop() const
{
    return sequence && sequence->count() > 1 && subElementNames.count() == 0 ? 1 : 0;
}

int Loop::isAudioLoop() const
{
    return audio && subElementNames.count() == 0 ? 1 : 0;
}

// ---- sub-elements ---------------------------------------------------------------------------

int Loop::getSubElementNames(StringList& out) const
{
    for (int i = 0; i < subElementNames.count(); ++i)
        out.addCString(subElementNames.textAt(i));
    return subElementNames.count() > 0 ? 1 : 0;
}

int Loop::getSubElement(int index, SimpleString& outName, int* outValue) const
{
    if (index < 0 || index >= subElementNames.count() || index >= subElementValues.count())
        return 0;
    outName.assign(subElementNames.textAt(index));
    *outValue = subElementValues.at(index);
    return 1;
}

void Loop::setSubElements(const StringList& names, const IntArray& values)
{
    subElementNames.clear();
    subElementValues.clear();
    for (int i = 0; i < names.count(); ++i) {
        subElementNames.addCString(names.textAt(i));
        subElementValues.setAt(i, values.at(i));
    }
}

// ---- XML ------------------------------------------------------------------------------------

Loop* Loop::readCommon(const XmlElement& element, SimpleString& audioName, float& tempo)
{
    Loop* loop = new Loop();
    element.getIntAttribute("FILL", loop->fill);
    element.getIntAttribute("DRUMKITLOOP", loop->drumKitLoop);
    element.getIntAttribute("FGMS", loop->fgms);
    element.getIntAttribute("START", loop->start);
    if (!element.getIntAttribute("STOP", loop->stop))
        element.getIntAttribute("END", loop->stop);
    element.getAttribute("AUDIOFILENAME", audioName);
    element.getAttribute("NAME", loop->name);
    const float defaultTempo = 120.0f;
    element.getFloatAttribute("TEMPO", tempo, &defaultTempo);
    return loop;
}

MemoryAudioFile* Loop::matchAudio(const SimpleString& audioName, int audioCount, MemoryAudioFile* const* audioFiles,
                                  bool* exact)
{
    MemoryAudioFile* match = nullptr;
    *exact = false;
    const char* wanted = audioName.text();
    const bool leadingBlank = wanted[0] == ' ';
    for (int i = 0; audioFiles && i < audioCount; ++i) {
        MemoryAudioFile* file = audioFiles[i];
        if (!file)
            continue;
        // Every file is tried: the last match wins.
        if (std::strcmp(file->nameText(), wanted) == 0) {
            match = file;
            *exact = true;
        } else if (leadingBlank && std::strcmp(file->nameText(), wanted + 1) == 0) {
            match = file;
            *exact = false;
        }
    }
    return match;
}

Loop* Loop::readSuiteLoop(const XmlElement& element, int audioCount, MemoryAudioFile* const* audioFiles,
                          Loop** unmatched)
{
    SimpleString audioName;
    float tempo = 120.0f;
    std::unique_ptr<Loop> loop(readCommon(element, audioName, tempo));
    bool exact = false;
    loop->audio = matchAudio(audioName, audioCount, audioFiles, &exact);
    if (!loop->audio && !unmatched)
        return nullptr;
    if (!loop->audio)
        loop->missingAudioName.assign(audioName.text());
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.name.compare("SLICE") == 0) {
            LoopSlice slice = LoopSlice::readXml(child);
            *loop->addSlice(0, 0) = slice;
        } else if (child.name.compare("SLICESEQ") == 0) {
            delete loop->sequence;
            loop->sequence = SliceSequence::readFromXml(true, child, tempo);
        }
    }
    if (!loop->audio) {
        *unmatched = loop.release();
        return nullptr;
    }
    return loop.release();
}

Loop* Loop::readLoop(const XmlElement& element, int audioCount, MemoryAudioFile* const* audioFiles,
                     int readSequence, const IntArray* classMap, const StringList* searchFolders,
                     SimpleString* errorText)
{
    SimpleString audioName;
    float tempo = 120.0f;
    std::unique_ptr<Loop> loop(readCommon(element, audioName, tempo));
    element.getIntAttribute("UN", loop->channelSplit);
    SimpleString audioPath;
    element.getAttribute("AUDIOFILEPATH", audioPath);
    element.getIntAttribute("PROV", loop->prov);
    char key[24];
    for (int i = 0; i < kMaxSubElementNames; ++i) {
        std::snprintf(key, sizeof key, "SUBEL%d", i);
        SimpleString subName;
        if (!element.getAttribute(key, subName))
            break;
        loop->subElementNames.addCString(subName.text());
        loop->subElementValues.setAt(i, 0);
    }
    if (!audioName.isEmpty() && audioFiles) {
        bool exact = false;
        loop->audio = matchAudio(audioName, audioCount, audioFiles, &exact);
        if (!loop->audio) {
            if (errorText)
                errorText->appendFormat("Unable to open audio file %s", audioName.text());
            return nullptr;
        }
        if (exact)
            loop->audio->prepareWorkBuffers(0, nullptr);
    } else if (!audioPath.isEmpty()) {
        const int error = openLoopAudio(loop.get(), audioPath.text(), searchFolders, nullptr);
        if (error != 0 || !loop->audio) {
            if (errorText)
                errorText->appendFormat("Unable to open audio file %s", audioPath.text());
            return nullptr;
        }
    }
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.name.compare("SLICE") == 0) {
            LoopSlice slice = LoopSlice::readXml(child);
            if (classMap && slice.sliceClass < 0 && slice.sliceClass > -classMap->count())
                slice.sliceClass = classMap->at(-slice.sliceClass);
            *loop->addSlice(0, 0) = slice;
        } else if (child.name.compare("SLICESEQ") == 0 && readSequence) {
            delete loop->sequence;
            loop->sequence = SliceSequence::readFromXml(false, child, tempo);
        }
    }
    return loop.release();
}

void Loop::writeXml(XmlElement& element, const char* audioPath, int classOverride, int writeName) const
{
    if (drumKitLoop)
        element.writeIntAttribute("DRUMKITLOOP", drumKitLoop);
    if (fgms)
        element.writeIntAttribute("FGMS", fgms);
    element.writeIntAttribute("START", start);
    element.writeIntAttribute("STOP", stop);
    element.writeIntAttribute("UN", channelSplit);
    if (fill)
        element.writeIntAttribute("FILL", fill);
    if (audioPath) {
        element.writeAttribute("AUDIOFILEPATH", audioPath);
    } else if (audio) {
        if (*audio->nameText())
            element.writeAttribute("AUDIOFILENAME", audio->nameText());
    } else if (!missingAudioName.isEmpty()) {
        element.writeAttribute("AUDIOFILENAME", missingAudioName.text());
    }
    char key[24];
    for (int i = 0; i < subElementNames.count(); ++i) {
        std::snprintf(key, sizeof key, "SUBEL%d", i);
        element.writeAttribute(key, subElementNames.textAt(i));
    }
    if (writeName)
        element.writeAttribute("NAME", name.text());
    element.writeIntAttribute("PROV", prov);
    element.endAttributes();
    for (int i = 0; i < count; ++i) {
        element.openTag("SLICE");
        slot(i)->writeXml(element, classOverride);
        element.closeTag("SLICE");
    }
    if (sequence) {
        element.openTag("SLICESEQ");
        sequence->writeToXml(element);
        element.closeTag("SLICESEQ");
    }
}
