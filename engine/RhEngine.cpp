/*
 * Implements the engine's shared machinery: parameter storage, XML reads and writes, host events,
 * audio output and transport. A set value goes into an atomic table, raises a bit and calls
 * listeners at once; flushParameterChanges later walks the bits and hands the stored values to
 * applyParameterChange. Audio comes from render in bounded pieces and is copied out of the
 * accumulators. Events are queued by processEvents and handed over by dispatchDueEvents. Document
 * loads run under a recursive mutex that renders only try, and the load flags must be set before a
 * read, since they decide whether values are touched.
 */
#include "RhEngine.h"

#include "DenormalFlush.h"
#include "FileOperations.h"
#include "HostListener.h"
#include "LoadNoticeHandOff.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "ValueText.h"
#include "VstEventRecords.h"
#include "VstProgramRecords.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ctime>
#include <new>

namespace {

// The destination must hold kNameSize bytes, because strncpy pads a short name with zeros to the
// end. It adds no terminator to a long one, so the last byte is set by hand: a 40-character name
// keeps its first 31. A null source gives an empty name.
void copyName(char* destination, const char* source)
{
    std::strncpy(destination, source != nullptr ? source : "", RhEngine::kNameSize - 1);
    destination[RhEngine::kNameSize - 1] = 0;
}

} // namespace

void RhEngine::FreeNameTable::operator()(char* p) const
{
    // The table comes from calloc, so it has to go back through free; the default deleter's
    // delete[] would not match.
    std::free(p);
}

RhEngine::NameTable RhEngine::zeroedNameTable(int count)
{
    // At least one row is asked for, since calloc may answer null for a zero size and that would
    // be taken for a failed allocation.
    void* p = std::calloc(static_cast<size_t>(std::max(count, 1)), kNameSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return NameTable(static_cast<char*>(p));
}

// Negative counts are taken as 0. The mark words are rounded up, one bit per parameter: 130
// parameters give (130 + 63) / 64 = 3 words, and 128 give 2.
RhEngine::RhEngine(int programCount, int parameterCount, void* hostCallback, int unusedA, int unusedB)
    : programCount_(std::max(programCount, 0)),
      parameterCount_(std::max(parameterCount, 0)),
      values_(new std::atomic<float>[std::max(parameterCount, 0)]),
      parameterNames_(zeroedNameTable(parameterCount)),
      programNames_(zeroedNameTable(programCount)),
      listeners_(std::max(parameterCount, 0)),
      hooks_(1),
      dirtyWordCount_((std::max(parameterCount, 0) + 63) / 64)
{
    (void)hostCallback;
    (void)unusedA;
    (void)unusedB;
    // A new array of atomics is not sure to start at zero in every language version, so each value
    // is stored before anything can read it.
    for (int i = 0; i < parameterCount_; ++i)
        values_[i].store(0.0f, std::memory_order_relaxed);
    // An engine without parameters still gets one word, so the pointer is never null; the loops
    // run to dirtyWordCount_ and do not visit it.
    dirtyBits_.reset(new std::atomic<uint64_t>[dirtyWordCount_ > 0 ? dirtyWordCount_ : 1]);
    for (int w = 0; w < dirtyWordCount_; ++w)
        dirtyBits_[w].store(0, std::memory_order_relaxed);
    // Every block the longest rendered piece needs exists from the start, so
    // resizing per host block never allocates.
    for (int i = 0; i < kAccumulatorCount; ++i) {
        accumulators_[i].layOut(kMaxBlockFrames);
        accumulators_[i].setLength(256);
        accumulatorPointers_[i] = &accumulators_[i];
    }
    // Seeds follow the order engines are made in, never the clock, so that one
    // song rendered twice gives the same samples.
    static std::atomic<unsigned> enginesMade{0};
    std::srand(0x5eed0000u + enginesMade.fetch_add(1, std::memory_order_relaxed));
    randomSeed_ = std::rand();
}

RhEngine::~RhEngine() = default;

// ---- XML primitives

const char* RhEngine::keyUsedForWriting(const char* key, const char* alternateKey) const
{
    return useAlternateKeys_ && alternateKey != nullptr ? alternateKey : key;
}

void RhEngine::observedWrite(XmlElement& xml, const char* key, int index)
{
    if (observer_ != nullptr)
        observer_->attributeWritten(xml, key, index);
    // The last argument is 1 when a control set is being exported or an observer is attached,
    // which lets an override tell such a write from an ordinary save.
    afterParameterAttribute(xml, key, index, 1, 0, controlSetExport_ || observer_ != nullptr ? 1 : 0);
}

int RhEngine::observedRead(XmlElement& xml, const char* key, int index, const char* alternateKey, int result)
{
    const char* reported = result == 2 && alternateKey != nullptr ? alternateKey : key;
    if (observer_ != nullptr)
        observer_->attributeRead(xml, reported, index);
    // Either of the two bits is enough, as hasLoadFlag tests for any overlap. An ordinary read of
    // values alone skips this call for every attribute.
    if (hasLoadFlag(kLoadCustomControls | kLoadMidiLearns))
        afterParameterAttribute(xml, reported, index, 0, 0, 1);
    return result;
}

int RhEngine::serializeFloatParameter(XmlElement& xml, const char* key, int index, int writing,
                                      const char* alternateKey, int apply, float defaultValue)
{
    if (writing) {
        const char* used = keyUsedForWriting(key, alternateKey);
        writeFloatParameter(xml, used, index);
        observedWrite(xml, used, index);
        return -1;
    }
    // The -1 stays when the load flags leave values out, which callers can tell from 0, looked for
    // but not found. In that case the parameter is not touched, not even with its default, though
    // the observer still hears of the key.
    int result = -1;
    if (isFullLoad())
        result = readFloatParameter(xml, key, index, alternateKey, apply, defaultValue);
    return observedRead(xml, key, index, alternateKey, result);
}

int RhEngine::serializeIntParameter(XmlElement& xml, const char* key, int index, int defaultStep, int writing,
                                    const char* alternateKey)
{
    if (writing) {
        const char* used = keyUsedForWriting(key, alternateKey);
        writeIntParameter(xml, used, index);
        observedWrite(xml, used, index);
        return -1;
    }
    // As for floats, -1 means that nothing was read and the parameter keeps its value.
    int result = -1;
    if (isFullLoad())
        result = readIntParameter(xml, key, index, defaultStep, alternateKey);
    return observedRead(xml, key, index, alternateKey, result);
}

int RhEngine::serializeTextParameter(XmlElement& xml, const char* key, int index, int writing,
                                     const char* alternateKey)
{
    return serializeFloatParameter(xml, key, index, writing, alternateKey, 0, 0.0f);
}

// A null text does nothing and answers 0, and a write answers 1. A read answers whether the
// attribute was found. Without load-flag bit 0 the text is left as it was, so the default is not
// applied either. A negative observerIndex keeps the observer out of it.
int RhEngine::serializeTextAttribute(XmlElement& xml, const char* key, SimpleString* text, int writing,
                                     const char* defaultValue, int observerIndex)
{
    if (text == nullptr)
        return 0;
    if (writing) {
        xml.writeAttribute(key, text->text());
        if (observerIndex >= 0 && observer_ != nullptr)
            observer_->attributeWritten(xml, key, observerIndex);
        return 1;
    }
    int found = 0;
    if (isFullLoad())
        found = xml.getAttribute(key, *text, defaultValue) ? 1 : 0;
    if (observerIndex >= 0 && observer_ != nullptr)
        observer_->attributeRead(xml, key, observerIndex);
    return found;
}

// Replaces the flags with bit 0 alone, so sound sources, custom controls and MIDI learns are left
// out as well. The previous flags are only returned, not kept: the caller has to put them back
// with setLoadFlags when its read is done.
uint32_t RhEngine::beginFullLoad()
{
    const uint32_t previous = loadFlags_;
    loadFlags_ = kLoadValues;
    return previous;
}

void RhEngine::writeFloatParameter(XmlElement& xml, const char* key, int index)
{
    xml.writeFloatAttribute(key, getParameter(index));
}

int RhEngine::readFloatParameter(XmlElement& xml, const char* key, int index, const char* alternateKey, int apply,
                                 float defaultValue)
{
    // Both keys are tried whichever mode is on; the mode only decides the order, so a document
    // written under the other key still loads. Without an alternate key the second try is skipped.
    const bool alternateFirst = useAlternateKeys_ && alternateKey != nullptr;
    const char* first = alternateFirst ? alternateKey : key;
    const char* second = alternateKey == nullptr ? nullptr : (alternateFirst ? key : alternateKey);
    float value = defaultValue;
    int result = 0;
    if (first != nullptr && xml.getFloatAttribute(first, value))
        result = 1;
    else if (second != nullptr && xml.getFloatAttribute(second, value))
        result = 2;
    // A value that is no number (NaN or infinite bits in a damaged file)
    // would spread through every computation that uses the parameter, and
    // one beyond 0..1 drives gains and rates past what any control sets.
    // Only a parameter kept in its own unit (a default beyond 0..1, such as
    // a tuning in hertz) takes any finite value.
    if (result == 0 || !std::isfinite(value))
        value = defaultValue;
    else if (defaultValue >= 0.0f && defaultValue <= 1.0f)
        value = boundedParameterValue(value, defaultValue);
    // The answer tells only where the attribute was, not whether its value was used: a NaN found
    // under the first key still answers 1 while the default is set. With apply 0 the value read is
    // dropped here.
    if (apply)
        setParameter(index, 0, 0, value);
    return result;
}

void RhEngine::writeIntParameter(XmlElement& xml, const char* key, int index)
{
    // The attribute holds the choice step, not the 0..1 value, so the file keeps a whole number
    // that readIntParameter turns back with indexToParameterValue.
    xml.writeIntAttribute(key, parameterValueToIndex(getParameter(index)));
}

int RhEngine::readIntParameter(XmlElement& xml, const char* key, int index, int defaultStep,
                               const char* alternateKey)
{
    const bool alternateFirst = useAlternateKeys_ && alternateKey != nullptr;
    const char* first = alternateFirst ? alternateKey : key;
    const char* second = alternateKey == nullptr ? nullptr : (alternateFirst ? key : alternateKey);
    // The default is put back when both lookups fail, so the result does not depend on what a
    // failed lookup left in step.
    int step = defaultStep;
    int result = 0;
    if (first != nullptr && xml.getIntAttribute(first, step))
        result = 1;
    else if (second != nullptr && xml.getIntAttribute(second, step))
        result = 2;
    else
        step = defaultStep;
    // A negative step (damaged file) would make a negative choice index.
    if (step < 0)
        step = 0;
    setParameter(index, 0, 0, indexToParameterValue(step));
    return result;
}

void RhEngine::afterParameterAttribute(XmlElement&, const char*, int, int, int, int) {}

// ---- documents and state

int RhEngine::serializeXml(XmlElement&, uint32_t, int, void*)
{
    return 0;
}

int RhEngine::beforeXmlLoad(uint32_t)
{
    return 1;
}

int RhEngine::afterXmlLoad(uint32_t)
{
    return 1;
}

void RhEngine::lockDocument()
{
    // The count goes up before the wait and comes down only once the lock is held. While it is
    // above 0, tryLockDocumentRead answers 0, so renders stop competing for the mutex during the
    // whole wait.
    documentWaiters_.fetch_add(1, std::memory_order_acq_rel);
    xmlMutex_.lock();
    documentWaiters_.fetch_sub(1, std::memory_order_acq_rel);
}

// Runs the load in a fixed order: lock, raise the loading flag, clear the old notice, then
// beforeXmlLoad, serializeXml and afterXmlLoad. The notice is cleared first so that one set during
// the read survives it. The three steps' results are not looked at, so none of them can stop the
// load by its answer.
int RhEngine::loadXml(XmlElement& xml, uint32_t flags, void* extra)
{
    lockDocument();
    // Unlocks when the function is left by any path, an exception included. It also means that
    // afterXmlLoad still runs under the document lock.
    struct Release {
        RhEngine& engine;
        ~Release() { engine.unlockDocument(); }
    } release{*this};
    loading_.store(1, std::memory_order_relaxed);
    clearLoadNotice();
    beforeXmlLoad(flags);
    serializeXml(xml, flags, 0, extra);
    loading_.store(0, std::memory_order_relaxed);
    // Raised before the lock is released, so a render that gets the read lock after this load
    // finds the mark already set.
    loadFinished_.store(1, std::memory_order_release);
    afterXmlLoad(flags);
    return 1;
}

namespace {

// Guards every engine's load notice (LoadNoticeHandOff.h). Recursive: a take
// reads and clears through the engine's own operations while it holds it.
std::recursive_mutex& loadNoticeMutex()
{
    // Made on first use, so it does not depend on the order in which static objects of different
    // source files are built.
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

void RhEngine::clearLoadNotice()
{
    std::lock_guard<std::recursive_mutex> guard(loadNoticeMutex());
    // Only the flag is cleared. The old text stays in loadNotice_, so the answer of getLoadNotice,
    // not the text, tells whether a notice is waiting.
    loadNoticeFlag_ = 0;
}

int RhEngine::getLoadNotice(SimpleString& out)
{
    std::lock_guard<std::recursive_mutex> guard(loadNoticeMutex());
    out.assign(&loadNotice_);
    return loadNoticeFlag_;
}

void RhEngine::setLoadNotice(const SimpleString& text)
{
    std::lock_guard<std::recursive_mutex> guard(loadNoticeMutex());
    loadNotice_.assign(&text);
    loadNoticeFlag_ = 1;
}

void RhEngine::setLoadNotice(const char* text)
{
    std::lock_guard<std::recursive_mutex> guard(loadNoticeMutex());
    loadNotice_.assign(text);
    loadNoticeFlag_ = 1;
}

// Reads and clears under one hold of the mutex, so a notice set by another thread cannot fall
// between the two steps and be lost. Each notice is therefore taken once. With none waiting it
// answers 0 and leaves out as it was.
int takeLoadNotice(RhEngine& engine, SimpleString& out)
{
    std::lock_guard<std::recursive_mutex> guard(loadNoticeMutex());
    SimpleString text;
    if (!engine.getLoadNotice(text))
        return 0;
    engine.clearLoadNotice();
    out.assign(&text);
    return 1;
}

int RhEngine::getChunk(void** data, int)
{
    if (data != nullptr)
        *data = nullptr;
    return 0;
}

int RhEngine::setChunk(const void*, int, int)
{
    return 0;
}

// The flags go in first because setChunk takes none of its own. They stay in force after the call.
int RhEngine::loadStateText(const SimpleString& text, uint32_t loadFlags)
{
    setLoadFlags(loadFlags);
    return setChunk(text.text(), text.length(), 0);
}

// Copies the block by its size rather than up to a zero byte, and does not free it. When there is
// no state, out keeps its earlier content, so callers should go by the answer.
int RhEngine::getStateText(SimpleString& out)
{
    void* data = nullptr;
    const int size = getChunk(&data, 0);
    if (size > 0 && data != nullptr) {
        out.assign("");
        out.appendN(static_cast<const char*>(data), size);
    }
    return size > 0 && data != nullptr ? size : 0;
}

// Answers 1 once the file could be read, whatever loadStateText answered. The text from
// readTextFile belongs to this function and is deleted after the load.
int RhEngine::loadStateFile(const char* path, uint32_t loadFlags)
{
    SimpleString* text = readTextFile(path);
    if (text == nullptr)
        return 0;
    loadStateText(*text, loadFlags);
    delete text;
    return 1;
}

int RhEngine::saveStateFile(const char* path)
{
    SimpleString text;
    // The state is fetched before the file is opened, because opening with "wb" empties an
    // existing file; an engine without state must not wipe one.
    if (getStateText(text) <= 0)
        return 0;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const size_t length = static_cast<size_t>(text.length());
    const bool whole = std::fwrite(text.text(), 1, length, file) == length;
    // Buffered bytes may reach the disk only in fclose, so its result counts as much as that of
    // fwrite. It comes first in the test so that the file is closed even after a short write.
    return std::fclose(file) == 0 && whole ? 1 : 0;
}

// ---- parameters

float RhEngine::setParameter(int index, int, int, float value)
{
    if (index < 0 || index >= parameterCount_)
        return value;
    // The value goes in before its bit is raised with release order, so a walk that sees the bit
    // also sees this value or a newer one. Index 70 sets bit 6 of word 1.
    values_[index].store(value, std::memory_order_relaxed);
    dirtyBits_[index >> 6].fetch_or(uint64_t(1) << (index & 63), std::memory_order_release);
    // A count above 0 lets a pass on the rendering thread deliver the change while the listeners
    // are still running.
    passCounter_.store(1, std::memory_order_relaxed);
    float result = value;
    forEachPlace(listeners_, index, [&](void* object, intptr_t context) {
        result = static_cast<ParameterListener*>(object)->parameterChanged(index, context, value);
    });
    // Set again after the listeners, since a pass may have counted down to 0 meanwhile. Two
    // complete walks from here also pick up what the listeners themselves marked.
    passCounter_.store(2, std::memory_order_release);
    return result;
}

float RhEngine::getParameter(int index)
{
    if (index < 0 || index >= parameterCount_)
        return 0.0f;
    return values_[index].load(std::memory_order_relaxed);
}

float RhEngine::getParameterEx(int index, int)
{
    return getParameter(index);
}

float RhEngine::getParameterValue(int index)
{
    // The qualified name skips overrides, so a derived engine that answers getParameter
    // differently still gives the stored value here.
    return RhEngine::getParameter(index);
}

float RhEngine::setParameterAndNotifyHooks(int index, int optionA, int optionB, float value)
{
    const float result = setParameter(index, optionA, optionB, value);
    // The hooks get the value that came in, not the listeners' result, and run after the value is
    // stored, so a hook that reads the parameter finds it changed.
    forEachPlace(hooks_, 0, [&](void* object, intptr_t) {
        static_cast<ValueHook*>(object)->hookValue(index, this, value);
    });
    return result;
}

int RhEngine::applyParameterRecord(const float* value, const int* index)
{
    setParameter(*index, 0, 1, *value);
    return 1;
}

void RhEngine::getParameterName(int index, char* text)
{
    if (index < 0 || index >= parameterCount_) {
        text[0] = 0;
        return;
    }
    // Names lie in rows of kNameSize bytes, so parameter 3 starts at byte 96. The caller's text
    // needs room for a whole row, as copyName fills all of it.
    copyName(text, &parameterNames_[static_cast<size_t>(index) * kNameSize]);
}

void RhEngine::setParameterNameText(int index, const char* name)
{
    if (index >= 0 && index < parameterCount_)
        copyName(&parameterNames_[static_cast<size_t>(index) * kNameSize], name);
}

void RhEngine::getParameterLabel(int, char* text)
{
    text[0] = 0;
}

void RhEngine::getParameterText(int, char* text)
{
    text[0] = 0;
}

void RhEngine::getParameterDisplay(int index, char* text, float)
{
    formatFixedDecimals(text, 3, getParameter(index));
}

void RhEngine::addValueHook(ValueHook* hook)
{
    // Hooks serve the whole engine, so they share the one list at place 0 and need no context.
    hooks_.add(0, hook, 0);
}

void RhEngine::removeValueHook(ValueHook* hook)
{
    hooks_.remove(0, hook);
}

void RhEngine::addParameterListener(ParameterListener* listener, int index, intptr_t context)
{
    listeners_.add(index, listener, context);
}

void RhEngine::removeParameterListener(ParameterListener* listener, int index)
{
    listeners_.remove(index, listener);
}

void RhEngine::setBlockParameter(int localIndex, int baseIndex, float value)
{
    setParameterAndNotifyHooks(localIndex + baseIndex, 0, 0, value);
}

void RhEngine::flushParameterChanges()
{
    // The plain load comes first so that an ordinary pass, with no request waiting, avoids the
    // costlier exchange. The exchange then decides who takes the request when
    // deliverRequestedChanges runs at the same time.
    if (fullDeliveryPending_.load(std::memory_order_acquire) != 0 &&
        fullDeliveryPending_.exchange(0, std::memory_order_acq_rel) != 0) {
        deliverAllParameterChanges();
        return;
    }
    if (passCounter_.load(std::memory_order_acquire) > 0)
        walkParameterChanges(kChangesPerPass);
}

void RhEngine::requestFullDelivery()
{
    fullDeliveryPending_.store(1, std::memory_order_release);
}

void RhEngine::deliverRequestedChanges()
{
    if (fullDeliveryPending_.exchange(0, std::memory_order_acq_rel) != 0)
        deliverAllParameterChanges();
}

void RhEngine::deliverAllParameterChanges()
{
    // The two complete walks a mark asks for; a change an apply marks again
    // (one it could not apply yet) is left to the render's pass.
    for (int walk = 0; walk < 2 && passCounter_.load(std::memory_order_acquire) > 0; ++walk)
        walkParameterChanges(-1);
}

// Visits marked parameters from the lowest index up. A walk stopped by its limit leaves the
// counter alone, so the next pass starts again at word 0 and finds what is left. With 400 changes
// and a limit of 160, passes deliver 160, 160 and 80; the third is complete and takes the counter
// from 2 to 1, and an empty fourth takes it to 0. A limit of -1 never equals the delivered count.
void RhEngine::walkParameterChanges(int limit)
{
    int delivered = 0;
    for (int w = 0; w < dirtyWordCount_; ++w) {
        // A copy of the word drives the inner loop, so a parameter that marks itself again while
        // being applied waits for a later walk instead of looping here.
        uint64_t bits = dirtyBits_[w].load(std::memory_order_acquire);
        while (bits != 0) {
            // Takes the lowest set bit, and the next line drops it from the copy: 1010 in binary
            // gives bit 1 and leaves 1000. Bit 5 of word 2 is parameter 133.
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            // Cleared before the call, so a set during it is delivered again.
            dirtyBits_[w].fetch_and(~(uint64_t(1) << bit), std::memory_order_acq_rel);
            const int index = w * 64 + bit;
            applyParameterChange(index, values_[index].load(std::memory_order_relaxed));
            if (++delivered == limit)
                return;
        }
    }
    // Counts down by compare and exchange so that a set on another thread is not lost. If the
    // counter is put back to 2 in between, the exchange fails, reloads 2 and leaves 1, so another
    // walk follows. It does not go below 0.
    int counter = passCounter_.load(std::memory_order_relaxed);
    while (counter > 0 && !passCounter_.compare_exchange_weak(counter, counter - 1, std::memory_order_acq_rel))
        ;
}

void RhEngine::storeValueUnmarked(int index, float value)
{
    // A mark that was already waiting stays, and the pass then delivers this new value, because it
    // reads the table only at delivery.
    if (index >= 0 && index < parameterCount_)
        values_[index].store(value, std::memory_order_relaxed);
}

bool RhEngine::isParameterPending(int index) const
{
    if (index < 0 || index >= parameterCount_)
        return false;
    // The walk clears the bit before it calls applyParameterChange, so this answers false during
    // that call unless the parameter has been marked again.
    return (dirtyBits_[index >> 6].load(std::memory_order_acquire) >> (index & 63)) & 1;
}

void RhEngine::keepParameterChanged(int index)
{
    if (index < 0 || index >= parameterCount_)
        return;
    dirtyBits_[index >> 6].fetch_or(uint64_t(1) << (index & 63), std::memory_order_release);
    // When called from inside a walk, the end of that walk takes the 2 down to 1, which still
    // leaves one walk to deliver the kept change.
    passCounter_.store(2, std::memory_order_release);
}

float RhEngine::notifyParameterListeners(int index, float value)
{
    float result = value;
    forEachPlace(listeners_, index, [&](void* object, intptr_t context) {
        result = static_cast<ParameterListener*>(object)->parameterChanged(index, context, value);
    });
    return result;
}

void RhEngine::notifyRoutingListeners(int added, int removed)
{
    // Only listeners registered on parameter 0 hear of routing changes; the list of parameter 0
    // serves for both purposes.
    forEachPlace(listeners_, 0, [&](void* object, intptr_t) {
        static_cast<ParameterListener*>(object)->routingChanged(added, removed);
    });
}

float RhEngine::filterParameterValue(int index, float value)
{
    float result = value;
    forEachPlace(hooks_, 0, [&](void* object, intptr_t) {
        result = static_cast<ValueHook*>(object)->hookValue(index, this, value);
    });
    return result;
}

int RhEngine::getIntParameter(int index)
{
    return parameterAsInteger(index, this);
}

void RhEngine::setIntParameter(int index, int n)
{
    setParameter(index, 0, 0, integerToFraction(n));
}

// ---- programs

int RhEngine::getProgramNameIndexed(int, int index, char* text)
{
    if (index < 0 || index >= programCount_) {
        text[0] = 0;
        return 0;
    }
    copyName(text, &programNames_[static_cast<size_t>(index) * kNameSize]);
    return 1;
}

void RhEngine::setProgram(int index)
{
    currentProgram_ = index;
    programApply_.store(1, std::memory_order_relaxed);
    // There is one table of values for all programs, so a change of program loads nothing. Each
    // value is set to itself, which marks every parameter and calls every listener again through
    // the engine's own setParameter.
    for (int i = 0; i < parameterCount_; ++i)
        setParameter(i, 0, 0, values_[i].load(std::memory_order_relaxed));
    programApply_.store(0, std::memory_order_relaxed);
    updateHostDisplay();
}

void RhEngine::setProgramEditName(const char* name)
{
    copyName(programEditName_, name);
}

void RhEngine::setProgramName(int index, const char* name)
{
    if (index >= 0 && index < programCount_)
        copyName(&programNames_[static_cast<size_t>(index) * kNameSize], name);
}

void RhEngine::commitProgramName()
{
    setProgramName(currentProgram_, programEditName_);
    setProgram(currentProgram_);
}

void RhEngine::nextProgram()
{
    // The ends do not wrap: with 4 programs, a step forward from index 3 does nothing, nor does a
    // step back from 0.
    if (currentProgram_ + 1 < programCount_)
        setProgram(currentProgram_ + 1);
}

void RhEngine::previousProgram()
{
    if (currentProgram_ > 0)
        setProgram(currentProgram_ - 1);
}

int RhEngine::getMidiProgramName(int, MidiProgramName* record)
{
    // The record is input as well as output: the caller fills in thisProgramIndex, and the rest is
    // written from it. An index outside the list gives an empty name.
    const int index = record->thisProgramIndex;
    record->midiProgram = static_cast<signed char>(index);
    record->midiBankMsb = 0;
    record->midiBankLsb = 0;
    record->reserved = 0;
    record->parentCategoryIndex = -1;
    record->flags = 0;
    getProgramNameIndexed(0, index, record->name);
    return programCount_;
}

int RhEngine::getCurrentMidiProgram(int channel, MidiProgramName* record)
{
    // Has to be set before the next call, which reads the program index from the record.
    record->thisProgramIndex = currentProgram_;
    getMidiProgramName(channel, record);
    return currentProgram_;
}

void RhEngine::stepProgram(int a)
{
    if (navigator_ == nullptr)
        return;
    if (a == -1)
        navigator_->stepProgram(1);
    else if (a == -2)
        navigator_->stepProgram(0);
    else
        navigator_->selectProgram(a);
}

void RhEngine::listProgramNames(StringList& list, int n)
{
    list.clear();
    if (navigator_ == nullptr)
        return;
    SimpleString name;
    for (int i = 0; i < n; ++i) {
        // Emptied before each call, so a navigator that writes nothing ends the list rather than
        // repeating the last name. The list may therefore be shorter than n.
        name.assign("");
        navigator_->programName(i, name);
        if (name.isEmpty())
            break;
        list.addCopy(name);
    }
}

// ---- host, audio and events

int RhEngine::getLoadProgress(int& a, int& b)
{
    a = 0;
    b = 0;
    return 0;
}

void RhEngine::process(float** inputs, float** outputs, int frames)
{
    processReplacing(inputs, outputs, frames);
}

void RhEngine::processReplacing(float**, float** outputs, int frames)
{
    // Everything the parts render decays towards silence; in flush-to-zero
    // mode those tails cost no more than any other value.
    ScopedDenormalFlush flush;
    // Works in stereo pairs, so an odd output count leaves its last channel unwritten: 5 outputs
    // give 2 pairs. The host must supply two channel pointers for each pair.
    const int pairs = std::min(std::max(getNumOutputPairs(), 0), kAccumulatorCount);
    // A host block of 10000 frames is rendered as 4096, 4096 and 1808. The lengths are set before
    // each render, and done moves the destinations along, so the pieces join up in the host's
    // buffers.
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kMaxBlockFrames);
        for (int i = 0; i < pairs; ++i)
            accumulators_[i].setLength(static_cast<unsigned>(n));
        render(accumulatorPointers_, n, 1.0f, 0.5f, 1, 0);
        for (int i = 0; i < pairs; ++i) {
            float* destinations[2] = {outputs[2 * i] + done, outputs[2 * i + 1] + done};
            unsigned channels = 0, copied = 0;
            accumulators_[i].copyToChannels(destinations, channels, copied);
        }
        done += n;
    }
}

int RhEngine::processEvents(VstEvents* events)
{
    // With a host block of 512 frames the latest offset is 511, its last frame. While the block
    // size is unknown (0), the wide limit is used. A null list queues nothing and still answers 1.
    if (events != nullptr)
        eventQueue_.pushHostEvents(events->events, events->numEvents,
                                   hostBlockSize_ > 0 ? hostBlockSize_ - 1 : kLongestEventOffset, eventPassFrames());
    return 1;
}

void RhEngine::setHostBlockSize(int frames)
{
    hostBlockSize_ = frames > 0 ? std::min(frames, kLongestEventOffset) : 0;
}

int RhEngine::handleEvent(VstEvent*, int)
{
    return 1;
}

void RhEngine::updateHostDisplay()
{
    if (hostListener_ != nullptr)
        hostListener_->updateDisplay();
}

int RhEngine::dispatchDueEvents(int frames)
{
    // Due records are taken in batches, so the busy flag is taken once per
    // batch rather than once per event; the handlers run without it, and
    // events they queue due at once are taken by the next batch.
    constexpr int kBatch = 32;
    EngineEventRecord batch[kBatch];
    bool started = false;
    int elapsed = frames;
    for (;;) {
        const int n = eventQueue_.popDue(batch, kBatch, elapsed);
        if (n == 0)
            break;
        // The block's frames are passed only to the first popDue; later batches pass 0, so that
        // time does not advance again for each batch.
        elapsed = 0;
        for (int k = 0; k < n; ++k) {
            VstEvent event;
            std::memcpy(&event, batch[k].event, sizeof(event));
            const int handled = handleEvent(&event, -batch[k].dueOffset);
            const unsigned char* bytes = batch[k].event;
            // In a VST MIDI event the message starts at byte 24, with the velocity in byte 26. The
            // mask drops the channel, so 0x93 counts as a note-on just as 0x90 does. A note-on
            // with velocity 0 means note-off in MIDI and starts nothing.
            if (event.type == kVstMidiEventType && (bytes[24] & 0xF0) == 0x90 && bytes[26] != 0 && handled)
                started = true;
        }
    }
    // Called once, after every due event has been handled, so a chord is reported as a whole and
    // not note by note.
    if (started)
        notesStarted(-1);
    return 1;
}

void RhEngine::setSampleRate(float rate)
{
    // Stored before setProgram, so that listeners and the later pass, which get every parameter
    // again, already find the new rate.
    sampleRate_ = rate;
    setProgram(currentProgram_);
}

int RhEngine::getTimeSignature(int& numerator, int& denominator)
{
    // Written first so that the caller has a usable 4/4 even when the answer is 0 for want of a
    // host.
    numerator = 4;
    denominator = 4;
    if (hostListener_ == nullptr)
        return 0;
    return hostListener_->getTimeSignature(numerator, denominator);
}

float RhEngine::getTempo()
{
    if (hostListener_ == nullptr)
        return 120.0f;
    // The floor also keeps getSongPositionSamples, which divides by this tempo, away from zero.
    return std::max(hostListener_->getTempo(), 10.0f);
}

void RhEngine::setNumOutputs(int n)
{
    outputCount_ = std::min(std::max(n, 0), 2 * kAccumulatorCount);
}

int RhEngine::canDo(const char* text)
{
    if (text == nullptr)
        return -1;
    static const char* const known[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
    for (const char* k : known)
        if (std::strcmp(text, k) == 0)
            return 1;
    // In VST terms -1 is a plain no, where 0 would mean not known; any text outside the list gets
    // the no.
    return -1;
}

// ---- transport

void RhEngine::setTransport(int toBeat, int toBar, int perBeat, int perBar, float tempo, float beats)
{
    const float oldTempo = tempo_;
    samplesToBeat_ = toBeat;
    samplesToBar_ = toBar;
    samplesPerBeat_ = perBeat;
    samplesPerBar_ = perBar;
    tempo_ = tempo;
    songPositionBeats_ = beats;
    tempoKnown_ = 1;
    // Written as a negated comparison so that a tempo that is not a number also counts as a
    // change. The fields are all stored by now, so an override of tempoChanged reads the new
    // transport.
    if (!(std::fabs(oldTempo - tempo) < 0.001f))
        tempoChanged(tempo);
}

void RhEngine::updateTransport(int frames)
{
    blockFrames_ = frames;
    // Before any tempo is known the comparison at the end is made against 120, so a first block at
    // 120 reports no change.
    const float previousTempo = tempoKnown_ ? tempo_ : 120.0f;
    tempo_ = 120.0f;
    hostToBeat_ = 0;
    double position = 0.0;
    int playing = 0;
    int toBar = 0;
    if (hostListener_ != nullptr) {
        float tempo = 120.0f;
        int toBeat = 0, perBar = 0;
        position = hostListener_->getTimeInfo(tempo, toBeat, toBar, perBar, playing, 1.0);
        tempo_ = tempo < 10.0f ? 10.0f : tempo;
        hostToBeat_ = toBeat;
        // A host that gives no bar length leaves the last known one in place for free running.
        if (perBar > 0)
            samplesPerBar_ = perBar;
    }
    tempoKnown_ = 1;
    // At 48000 Hz and 120 beats a minute this is 48000 / 2 = 24000. The tempo is at least 10 here
    // for an ordinary number, so the division has no zero to meet.
    samplesPerBeat_ = static_cast<int>(sampleRate_ / (tempo_ / 60.0f));
    if (hostToBeat_ == 0 && previousHostToBeat_ > frames)
        hostToBeat_ = previousHostToBeat_;
    if (playing) {
        samplesToBeat_ = hostToBeat_;
        samplesToBar_ = toBar;
        songPositionBeats_ = static_cast<float>(position);
        // Reported only when the state turns, and before transportStopped_ is updated, so an
        // override that asks isTransportStopped still gets the old state.
        if (transportStopped_)
            transportStateChanged(0);
        transportStopped_ = 0;
    } else {
        // Free-running from the last known place.
        samplesToBeat_ -= frames;
        samplesToBar_ -= frames;
        // Without a sample rate the beat length is 0, and the loop below would never end.
        if (samplesPerBeat_ > 0) {
            songPositionBeats_ += static_cast<float>(frames) / static_cast<float>(samplesPerBeat_);
            while (samplesToBeat_ < 0)
                samplesToBeat_ += samplesPerBeat_;
        }
        // The bar is rebuilt from the beat so that both stay on one grid. With 96000 samples a
        // bar, 24000 a beat and 100 left of both, a block of 512 gives 23588 to the beat and 96000
        // - 24000 + 23588 = 95588 to the bar.
        if (samplesToBar_ < 0)
            samplesToBar_ = samplesPerBar_ - samplesPerBeat_ + samplesToBeat_;
        if (!transportStopped_)
            transportStateChanged(1);
        transportStopped_ = 1;
    }
    previousHostToBeat_ = hostToBeat_;
    previousPosition_ = position;
    if (std::fabs(tempo_ - previousTempo) >= 0.001f)
        tempoChanged(tempo_);
}

int RhEngine::tempoChanged(float)
{
    return 1;
}

int RhEngine::transportStateChanged(int)
{
    return 1;
}

// Turns beats into samples by way of seconds: 8 beats at 120 are 4 seconds, or 192000 samples at
// 48000 Hz. Each sub-block adds 128, so index 3 gives 192384. The tempo comes from getTempo, which
// asks the host, not from the tempo updateTransport stored.
int64_t RhEngine::getSongPositionSamples()
{
    int64_t samples = static_cast<int64_t>(songPositionBeats_ * 60.0f / getTempo() * getSampleRate());
    if (subBlockIndex_ > 0)
        samples += 128 * static_cast<int64_t>(subBlockIndex_);
    return samples;
}

// ---- locks, load flags and services

int RhEngine::lockEngine()
{
    // Unlike the document lock this mutex is not recursive: a thread that holds it must not lock
    // it again, and each lock needs its own unlockEngine.
    engineMutex_.lock();
    return 1;
}

int RhEngine::tryLockEngine()
{
    return engineMutex_.try_lock() ? 1 : 0;
}

void RhEngine::unlockEngine()
{
    engineMutex_.unlock();
}

void RhEngine::setLoadMode(int mode)
{
    // Modes 0 and 2 take everything. Mode 1 leaves out bit 29, the MIDI learns. Mode 3 leaves out
    // the values and the custom controls, and mode 4 the values and the MIDI learns.
    static const uint32_t presets[] = {0xffffffffu, 0xdfffffffu, 0xffffffffu, 0xeffffffeu, 0xdffffffeu};
    loadFlags_ = mode >= 0 && mode < 5 ? presets[mode] : kLoadEverything;
}

void RhEngine::copyAttributes(AttributeList& out)
{
    SimpleString text;
    {
        // The attributes are copied by way of text, so the patch mutex is held only while they are
        // written out; parsing into the caller's list happens after it is released.
        std::lock_guard<std::mutex> guard(currentPatch_.mutex);
        currentPatch_.attributes.toString(text, true);
    }
    out.fromString(text, true);
}

void RhEngine::getPatchName(SimpleString& out, int markModified)
{
    {
        std::lock_guard<std::mutex> guard(currentPatch_.mutex);
        out.assign(currentPatch_.name.text());
    }
    // The star goes on the caller's copy only, so the patch's stored name never carries it.
    if (markModified && modified_)
        out.append("*");
}

void RhEngine::getProductInfo(SimpleString*, SimpleString*, SimpleString*, SimpleString*, SimpleString*) {}

int RhEngine::ensureInitialState(int)
{
    return 0;
}

void RhEngine::swapModulationTargets(int, int) {}

void RhEngine::clearModulationTargets(int) {}
