// The Audio Unit base on its own: elements and their buffer lists, properties by
// number with their status codes, parameters, render through the host's entry,
// MIDI splitting, the class-info state and what a damaged state does, host
// callbacks, listeners, the component entry and factory, and the idle timer.
#include "AUBase.h"
#include "AuComponent.h"
#include "AuIdleTimer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Packs four characters into one word with the first in the top byte, so "aumu" gives 0x61756D75.
// The array reference of length 5 accepts just four characters and their terminating zero; a
// longer or shorter literal does not compile.
constexpr std::uint32_t fourCharacters(const char (&text)[5])
{
    // Each character passes through unsigned char first. Where char is signed, a value of 0x80 or
    // more would otherwise be sign-extended and set all the bits above its own byte.
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

AuComponentInstanceRecord makeInstance()
{
    AuComponentInstanceRecord instance;
    // The second code is the subtype. The state test and the component test both compare against
    // "Tst1", so a change here has to be made there too.
    instance.description = {fourCharacters("aumu"), fourCharacters("Tst1"), fourCharacters("Brst"), 0};
    return instance;
}

// An instrument that writes, into every output element's channel c, the value
// 1000 * element + 100 * c + frame + renderCount, and records what reaches it.
class ProbeDevice : public MusicDeviceBase {
public:
    explicit ProbeDevice(AuComponentInstance instance, std::uint32_t outputs = 1)
        : MusicDeviceBase(instance, 0, outputs)
    {
    }

    OSStatus Initialize() override
    {
        // Counting here shows whether DoInitialize reached the unit or answered by itself because
        // the unit was already initialised.
        ++initializeCalls;
        return initializeAnswer;
    }
    void Cleanup() override { ++cleanupCalls; }

    OSStatus Render(std::uint32_t* flags, const AuTimeStamp& timeStamp, std::uint32_t frames) override
    {
        // The base goes first, and its refusal ends the call before anything is counted or
        // written. renderCount therefore stands for successful renders alone, which the time slice
        // test relies on.
        const OSStatus status = MusicDeviceBase::Render(flags, timeStamp, frames);
        if (status != kAuNoErr)
            return status;
        // Raised before the samples are written, so the first render already carries 1: element 0,
        // channel 0, frame 3 holds 0 + 0 + 3 + 1 = 4. Two renders of the same frame thus differ,
        // and a stale copy shows up.
        ++renderCount;
        for (std::uint32_t e = 0; e < Outputs().GetNumberOfElements(); ++e) {
            AUIOElement* output = GetOutput(e);
            // The channel count comes from the element's own list, so an output switched to mono
            // is filled without touching a second channel that it no longer has.
            for (std::uint32_t c = 0; c < output->GetBufferList().numberBuffers; ++c) {
                float* samples = output->GetChannelData(c);
                for (std::uint32_t f = 0; f < frames; ++f)
                    samples[f] = static_cast<float>(1000 * e + 100 * c + f + renderCount);
            }
        }
        return kAuNoErr;
    }

    OSStatus HandleMidiEvent(std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                             std::uint32_t startFrame) override
    {
        // The start frame is kept with the message, so the tests can check that it arrives
        // unchanged beside the separated status and channel.
        midi.push_back({status, channel, data1, data2, startFrame});
        return kAuNoErr;
    }
    OSStatus HandleSysEx(const std::uint8_t* data, std::uint32_t length) override
    {
        // Copies the bytes, so the record stays readable after the sender's buffer is gone. A
        // second message replaces the first instead of being appended.
        sysex.assign(data, data + length);
        return kAuNoErr;
    }

    std::uint32_t SupportedNumChannels(const AuChannelInfo** outInfo) override
    {
        // Static because the caller receives a pointer to the array and reads it after this
        // function has returned. The one entry stands for no inputs and two outputs.
        static const AuChannelInfo configurations[] = {{0, 2}};
        *outInfo = configurations;
        // The number of entries also sets the size that the property reports: one entry gives
        // sizeof(AuChannelInfo).
        return 1;
    }

    struct Midi {
        std::uint32_t status, channel, data1, data2, startFrame;
        // Lets the MIDI test compare whole vectors of messages in one expectation, so order and
        // number are checked together with the contents.
        bool operator==(const Midi& other) const
        {
            return status == other.status && channel == other.channel && data1 == other.data1 &&
                   data2 == other.data2 && startFrame == other.startFrame;
        }
    };
    int initializeCalls = 0;
    int cleanupCalls = 0;
    OSStatus initializeAnswer = kAuNoErr;
    int renderCount = 0;
    std::vector<Midi> midi;
    std::vector<std::uint8_t> sysex;
};

struct Device {
    // Must stay declared before the unit. Members are built in this order and destroyed in
    // reverse, so the record whose address the unit receives exists for the unit's whole life.
    AuComponentInstanceRecord instance = makeInstance();
    ProbeDevice unit;
    // PostConstructor is a separate second step because a virtual call from within a base
    // constructor would not reach the derived class. Tests that go through AuComponentEntry leave
    // this step to the open call.
    explicit Device(std::uint32_t outputs = 1) : unit(&instance, outputs) { unit.PostConstructor(); }
};

AuTimeStamp sampleTime(double time)
{
    AuTimeStamp stamp;
    stamp.sampleTime = time;
    // Without this flag the sample time does not count as valid, and DoRender would render anew on
    // each call instead of recognising a repeated slice.
    stamp.flags = kAuTimeStampSampleTimeValid;
    return stamp;
}

}  // namespace

TEST(AuElements, ScopesHoldTheirElementsAndOutputsOwnStereoBuffers)
{
    Device device(3);
    ProbeDevice& unit = device.unit;
    EXPECT_EQ(unit.Globals().GetNumberOfElements(), 1u);
    EXPECT_EQ(unit.Inputs().GetNumberOfElements(), 0u);
    EXPECT_EQ(unit.Outputs().GetNumberOfElements(), 3u);
    EXPECT_EQ(unit.Groups().GetNumberOfElements(), 1u);
    // With three outputs the valid indices are 0 to 2, so 3 is the first one past the end. An
    // index or scope out of range answers null instead of failing hard.
    EXPECT_EQ(unit.GetOutput(3), nullptr);
    EXPECT_EQ(unit.GetElement(7, 0), nullptr);
    EXPECT_EQ(unit.Globals().GetIOElement(0), nullptr);  // the global element carries no buffers

    // Grows the scope from three to eight. The loop below covers the three old elements as well as
    // the five new ones, so growing must leave all of them with stereo buffers of the default 1024
    // frames.
    ASSERT_EQ(unit.SetNumberOfElements(kAuScopeOutput, 8), kAuNoErr);
    for (std::uint32_t e = 0; e < 8; ++e) {
        AUIOElement* output = unit.GetOutput(e);
        ASSERT_NE(output, nullptr) << e;
        EXPECT_TRUE(output->WillAllocateBuffer());
        EXPECT_EQ(output->BufferFrames(), 1024u);
        EXPECT_EQ(output->GetBufferList().numberBuffers, 2u);
    }
    // Two elements never share buffers.
    EXPECT_NE(unit.GetOutput(0)->GetBufferList().buffers[0].data, unit.GetOutput(7)->GetBufferList().buffers[0].data);
    // The global scope keeps its single element, so another count is a bad value there, while an
    // unknown scope has a status code of its own.
    EXPECT_EQ(unit.SetNumberOfElements(kAuScopeGlobal, 2), kAuErrInvalidPropertyValue);
    EXPECT_EQ(unit.SetNumberOfElements(9, 1), kAuErrInvalidScope);
}

TEST(AuElements, PrepareBufferSizesAndZeroesTheOwnBuffersWithoutAllocating)
{
    AUIOElement element(AuStreamFormat{48000.0, 2});
    // Room for 64 frames in each of two channels. This is the upper limit for the PrepareBuffer
    // calls that follow.
    element.AllocateBuffer(64);
    float* left = element.GetChannelData(0);
    float* right = element.GetChannelData(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(element.GetChannelData(2), nullptr);
    // Fills the whole room with ones, so that both the zeroed part and the untouched rest can be
    // recognised afterwards.
    for (int f = 0; f < 64; ++f)
        left[f] = right[f] = 1.0f;

    AuBufferList* list = nullptr;
    {
        brastel::test::AllocationCounter counter;
        // Preparing 32 of the 64 frames reuses the existing storage: the list reports 32 * 4 = 128
        // bytes per channel, the pointers stay as they were, and frames 0 to 31 become zero.
        list = element.PrepareBuffer(32);
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->numberBuffers, 2u);
    EXPECT_EQ(list->buffers[0].dataByteSize, 32u * sizeof(float));
    EXPECT_EQ(list->buffers[1].data, right);
    for (int f = 0; f < 32; ++f)
        EXPECT_EQ(left[f] + right[f], 0.0f) << f;
    EXPECT_EQ(left[32], 1.0f);  // beyond the slice nothing is touched
    // One frame more than was allocated is refused with null. The buffer does not grow here, since
    // that would mean allocating while rendering.
    EXPECT_EQ(element.PrepareBuffer(65), nullptr);

    // An element that does not allocate its own has nothing to prepare.
    element.SetWillAllocateBuffer(false);
    // Switching the own allocation off also gives up the buffers that were there, so HasBuffer
    // turns false without a further call.
    EXPECT_FALSE(element.HasBuffer());
    EXPECT_EQ(element.PrepareBuffer(16), nullptr);
    // A format with more channels gets a buffer per channel when allocated again.
    element.SetWillAllocateBuffer(true);
    element.SetStreamFormat(AuStreamFormat{48000.0, 4});
    // The format is set first because the number of buffers is taken from the channel count: four
    // channels give four buffers, with the last at index 3.
    element.AllocateBuffer(16);
    EXPECT_EQ(element.GetBufferList().numberBuffers, 4u);
    EXPECT_NE(element.GetChannelData(3), nullptr);
}

TEST(AuProperties, InfoGetAndSetAnswerTheirSizesAndStatusCodes)
{
    Device device(2);
    ProbeDevice& unit = device.unit;
    struct Case {
        AuPropertyId id;
        std::uint32_t scope;
        AuElementIndex element;
        OSStatus info;
        std::uint32_t size;
        bool writable;
    };
    // The rows assume the two outputs made above, so output element 1 exists and 2 does not, and
    // the input scope has no element at all. The parameter list has size 0 because no parameter
    // has been set yet. Class info is exchanged as a pointer to a dictionary, hence sizeof(void*).
    const Case cases[] = {
        {kAuPropertyClassInfo, kAuScopeGlobal, 0, kAuNoErr, sizeof(void*), true},
        {kAuPropertySampleRate, kAuScopeGlobal, 0, kAuNoErr, 8, true},
        {kAuPropertyParameterList, kAuScopeGlobal, 0, kAuNoErr, 0, false},
        {kAuPropertyStreamFormat, kAuScopeOutput, 1, kAuNoErr, sizeof(AuStreamFormat), true},
        {kAuPropertyStreamFormat, kAuScopeOutput, 2, kAuErrInvalidElement, 0, false},
        {kAuPropertyStreamFormat, kAuScopeGlobal, 0, kAuErrInvalidScope, 0, false},
        {kAuPropertyMakeConnection, kAuScopeInput, 0, kAuErrInvalidElement, 0, false},
        {kAuPropertyElementCount, kAuScopeOutput, 0, kAuNoErr, 4, true},
        {kAuPropertyElementCount, kAuScopeGlobal, 0, kAuNoErr, 4, false},
        {kAuPropertyLatency, kAuScopeGlobal, 0, kAuNoErr, 8, false},
        {kAuPropertyTailTime, kAuScopeGlobal, 0, kAuNoErr, 8, false},
        {kAuPropertySupportedNumChannels, kAuScopeGlobal, 0, kAuNoErr, sizeof(AuChannelInfo), false},
        {kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, 0, kAuNoErr, 4, true},
        {kAuPropertyHostCallbacks, kAuScopeGlobal, 0, kAuNoErr, 40, true},
        {kAuPropertyOfflineRender, kAuScopeGlobal, 0, kAuNoErr, 4, true},
        {kAuPropertyInstrumentCount, kAuScopeGlobal, 0, kAuNoErr, 4, false},
        {kAuPropertyOlderViewComponents, kAuScopeGlobal, 0, kAuErrInvalidProperty, 0, false},
        {kAuPropertyCocoaUI, kAuScopeGlobal, 0, kAuErrInvalidProperty, 0, false},
        {64000, kAuScopeGlobal, 0, kAuErrInvalidProperty, 0, false},
    };
    for (const Case& c : cases) {
        std::uint32_t size = 777;
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // the flag fails the check. The 777 does the same for the size.
        bool writable = !c.writable;
        EXPECT_EQ(unit.DispatchGetPropertyInfo(c.id, c.scope, c.element, &size, &writable), c.info) << c.id;
        if (c.info == kAuNoErr) {
            EXPECT_EQ(size, c.size) << c.id;
            EXPECT_EQ(writable, c.writable) << c.id;
        } else {
            EXPECT_EQ(size, 777u) << c.id;  // nothing written on failure
        }
    }

    // Setting what cannot be set, or what is not known.
    const std::uint32_t word = 1;
    struct SetCase {
        AuPropertyId id;
        std::uint32_t scope;
        OSStatus answer;
    };
    // Latency takes 8 bytes but is set here with 4, and still the answer is "not writable".
    // Whether a property can be set is therefore decided before its size is looked at.
    const SetCase sets[] = {
        {kAuPropertyLatency, kAuScopeGlobal, kAuErrPropertyNotWritable},
        {kAuPropertyParameterList, kAuScopeGlobal, kAuErrPropertyNotWritable},
        {kAuPropertyInstrumentCount, kAuScopeGlobal, kAuErrPropertyNotWritable},
        {kAuPropertyElementCount, kAuScopeGlobal, kAuErrPropertyNotWritable},
        {kAuPropertyOlderViewComponents, kAuScopeGlobal, kAuErrInvalidProperty},
        {64001, kAuScopeGlobal, kAuErrInvalidProperty},
        {kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, kAuErrInvalidPropertyValue},  // 2 bytes of 4
    };
    // The size passed is 4 bytes for each row except the maximum frames, where 2 bytes are offered
    // for a 4-byte value to provoke the size refusal.
    for (const SetCase& c : sets)
        EXPECT_EQ(unit.DispatchSetProperty(c.id, c.scope, 0, &word, c.id == kAuPropertyMaximumFramesPerSlice ? 2 : 4),
                  c.answer)
            << c.id;
    // The property is writable and the size is right, so the null data pointer alone causes this
    // refusal.
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertyOfflineRender, kAuScopeGlobal, 0, nullptr, 4), kAuErrInvalidParameter);
}

TEST(AuProperties, GetChecksTheRoomAndSetsChangeWhatGetsRead)
{
    Device device(2);
    ProbeDevice& unit = device.unit;

    std::uint32_t frames = 0;
    // The size goes in as the room available and comes back as the bytes written. Two bytes cannot
    // hold the 4-byte value and are refused; eight are more than enough and come back as 4.
    std::uint32_t size = 2;
    EXPECT_EQ(unit.DispatchGetProperty(kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, 0, &frames, &size),
              kAuErrInvalidPropertyValue);
    size = 8;
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, 0, &frames, &size), kAuNoErr);
    EXPECT_EQ(frames, 1024u);
    EXPECT_EQ(size, 4u);  // the size written

    const std::uint32_t slice = 256;
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, 0, &slice, 4), kAuNoErr);
    EXPECT_EQ(unit.GetMaxFramesPerSlice(), 256u);
    EXPECT_EQ(unit.GetOutput(1)->BufferFrames(), 256u);  // buffers follow
    const std::uint32_t zero = 0;
    // A slice of zero frames is refused, and the 256 set before stays in force, as the element
    // count check further down depends on it.
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertyMaximumFramesPerSlice, kAuScopeGlobal, 0, &zero, 4),
              kAuErrInvalidPropertyValue);

    // A rate for the whole unit reaches every element; one for an element only that one.
    const double rate = 96000.0;
    // The order matters for the checks below: the rate for the whole unit first, then a different
    // one for output 1. Reading output 0 afterwards shows that the second set did not spread.
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertySampleRate, kAuScopeGlobal, 0, &rate, 8), kAuNoErr);
    EXPECT_EQ(unit.GetOutput(0)->GetStreamFormat().sampleRate, 96000.0);
    EXPECT_EQ(unit.GetOutput(1)->GetStreamFormat().sampleRate, 96000.0);
    const double other = 22050.0;
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertySampleRate, kAuScopeOutput, 1, &other, 8), kAuNoErr);
    double read = 0.0;
    size = 8;
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertySampleRate, kAuScopeOutput, 1, &read, &size), kAuNoErr);
    EXPECT_EQ(read, 22050.0);
    // The size can be passed on without a reset because the successful read before left it at the
    // 8 bytes it had written.
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertySampleRate, kAuScopeOutput, 0, &read, &size), kAuNoErr);
    EXPECT_EQ(read, 96000.0);
    const double negative = -1.0;
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertySampleRate, kAuScopeGlobal, 0, &negative, 8),
              kAuErrInvalidPropertyValue);
    // The rate itself is acceptable here. The refusal comes from element 5, which does not exist
    // among two outputs.
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertySampleRate, kAuScopeOutput, 5, &rate, 8), kAuErrInvalidElement);

    // Stream formats: a channel count outside 1..8 is refused; after
    // initialisation the format is no longer writable.
    AuStreamFormat format{44100.0, 9};
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertyStreamFormat, kAuScopeOutput, 0, &format, sizeof format),
              kAuErrInvalidPropertyValue);
    // Going down to one channel rebuilds the element's buffers at once, without a separate
    // allocation call from the host.
    format.channelsPerFrame = 1;
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyStreamFormat, kAuScopeOutput, 0, &format, sizeof format), kAuNoErr);
    EXPECT_EQ(unit.GetOutput(0)->GetBufferList().numberBuffers, 1u);
    // Everything that changes a stream format has to come before this line, because initialising
    // locks the format.
    ASSERT_EQ(unit.DoInitialize(), kAuNoErr);
    format.channelsPerFrame = 2;
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertyStreamFormat, kAuScopeOutput, 0, &format, sizeof format),
              kAuErrPropertyNotWritable);

    // Element count: the output scope grows, with buffers.
    const std::uint32_t eight = 8;
    // The element count can still be set after initialising, unlike the stream format. The new
    // elements take over the current slice size of 256, not the default of 1024.
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyElementCount, kAuScopeOutput, 0, &eight, 4), kAuNoErr);
    EXPECT_EQ(unit.GetOutput(7)->BufferFrames(), 256u);

    // Supported channels, instrument count and offline render.
    AuChannelInfo channels{};
    size = sizeof channels;
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertySupportedNumChannels, kAuScopeGlobal, 0, &channels, &size), kAuNoErr);
    EXPECT_EQ(channels.inChannels, 0);
    EXPECT_EQ(channels.outChannels, 2);
    // Starts at 5 so that the expected 0 proves the property was written and not merely left
    // alone.
    std::uint32_t count = 5;
    size = 4;
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertyInstrumentCount, kAuScopeGlobal, 0, &count, &size), kAuNoErr);
    EXPECT_EQ(count, 0u);
    const std::uint32_t offline = 1;
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyOfflineRender, kAuScopeGlobal, 0, &offline, 4), kAuNoErr);
    EXPECT_TRUE(unit.IsOfflineRender());
}

TEST(AuParameters, ElementsKeepValuesAndWrongScopesOrElementsAnswerTheirCodes)
{
    Device device(2);
    ProbeDevice& unit = device.unit;
    float value = -1.0f;
    // A parameter exists from the first time it is set. Reading it earlier is an error, not a
    // default value.
    EXPECT_EQ(unit.GetParameter(3, kAuScopeGlobal, 0, &value), kAuErrInvalidParameter);
    ASSERT_EQ(unit.SetParameter(3, kAuScopeGlobal, 0, 0.25f, 0), kAuNoErr);
    ASSERT_EQ(unit.SetParameter(1, kAuScopeGlobal, 0, 0.75f, 0), kAuNoErr);
    ASSERT_EQ(unit.SetParameter(3, kAuScopeGlobal, 0, 0.5f, 0), kAuNoErr);  // replaces, not a second entry
    ASSERT_EQ(unit.GetParameter(3, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_EQ(value, 0.5f);
    // Each element keeps its own values: id 9 on output 1 is unknown to output 0, although both
    // belong to the same scope.
    ASSERT_EQ(unit.SetParameter(9, kAuScopeOutput, 1, 0.125f, 0), kAuNoErr);
    EXPECT_EQ(unit.GetParameter(9, kAuScopeOutput, 0, &value), kAuErrInvalidParameter);
    ASSERT_EQ(unit.GetParameter(9, kAuScopeOutput, 1, &value), kAuNoErr);
    EXPECT_EQ(value, 0.125f);

    struct Bad {
        std::uint32_t scope;
        AuElementIndex element;
        OSStatus answer;
    };
    // Valid elements are 0 in the global scope and 0 and 1 in the output scope, while the input
    // scope has none. An unknown scope is reported as such, even though element 0 would exist
    // elsewhere.
    for (const Bad& bad : {Bad{kAuScopeGlobal, 1, kAuErrInvalidElement}, Bad{kAuScopeOutput, 2, kAuErrInvalidElement},
                           Bad{kAuScopeInput, 0, kAuErrInvalidElement}, Bad{4, 0, kAuErrInvalidScope}}) {
        EXPECT_EQ(unit.GetParameter(3, bad.scope, bad.element, &value), bad.answer) << bad.scope << "/" << bad.element;
        // Setting is as strict as getting: it does not create the element or the scope it was
        // asked for.
        EXPECT_EQ(unit.SetParameter(3, bad.scope, bad.element, 1.0f, 0), bad.answer) << bad.scope << "/" << bad.element;
    }

    // The list, through the property: ids in the order first set.
    std::uint32_t size = 0;
    bool writable = true;
    ASSERT_EQ(unit.DispatchGetPropertyInfo(kAuPropertyParameterList, kAuScopeGlobal, 0, &size, &writable), kAuNoErr);
    // Two ids of 4 bytes each. Setting id 3 twice adds one entry, and id 9 is not counted because
    // it lives in the output scope.
    EXPECT_EQ(size, 8u);
    EXPECT_FALSE(writable);
    AuParameterId ids[2] = {};
    // Uses the size answered by the info call as the room for the list, which is the order a host
    // follows: ask for the size, provide the storage, then read.
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertyParameterList, kAuScopeGlobal, 0, ids, &size), kAuNoErr);
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 1u);
    std::uint32_t count = 0;
    AuParameterId one = 0;
    ASSERT_EQ(unit.GetParameterList(kAuScopeGlobal, &one, 1, &count), kAuNoErr);
    EXPECT_EQ(count, 1u);  // bounded by the room given
    AuParameterInfo info;
    // Id 3 has a value in the global scope and still no description. Having a value and being
    // described are separate matters, and the base describes nothing by itself.
    EXPECT_EQ(unit.GetParameterInfo(kAuScopeGlobal, 3, &info), kAuErrInvalidParameter);
    EXPECT_EQ(unit.GetParameterInfo(6, 3, &info), kAuErrInvalidScope);
}

TEST(AuRender, HostRenderCopiesOneRenderPerTimeSliceIntoEveryBus)
{
    Device device(3);
    ProbeDevice& unit = device.unit;
    std::uint32_t flags = 0;
    // Filled with 9 so that silence has to be written by the unit. Buffers that started at zero
    // would pass the check without any work.
    std::vector<float> left(64, 9.0f), right(64, 9.0f);
    AuBufferList list;
    list.numberBuffers = 2;
    list.buffers[0] = {1, 64 * sizeof(float), left.data()};
    list.buffers[1] = {1, 64 * sizeof(float), right.data()};

    // Before initialisation the host hears silence and the unit's own answer,
    // whatever the unit put into its elements.
    ASSERT_EQ(unit.DoRender(&flags, sampleTime(0), 0, 64, &list), kAuNoErr);
    EXPECT_EQ(unit.renderCount, 1);
    EXPECT_EQ(unit.GetOutput(0)->GetChannelData(0)[3], 4.0f);
    for (int f = 0; f < 64; ++f)
        ASSERT_EQ(left[f] + right[f], 0.0f) << f;
    ASSERT_EQ(unit.DoInitialize(), kAuNoErr);
    // A second call succeeds without reaching Initialize, so a host may repeat it without harm.
    EXPECT_EQ(unit.DoInitialize(), kAuNoErr);
    EXPECT_EQ(unit.initializeCalls, 1);  // once until cleaned up

    const int before = unit.renderCount;
    // The second render overall, so renderCount is 2: left[5] is 2000 + 5 + 2 = 2007 and right[5]
    // is 2100 + 5 + 2 = 2107.
    ASSERT_EQ(unit.DoRender(&flags, sampleTime(512), 2, 64, &list), kAuNoErr);
    EXPECT_EQ(unit.renderCount, before + 1);
    EXPECT_EQ(left[5], 2000.0f + 5 + unit.renderCount);
    EXPECT_EQ(right[5], 2100.0f + 5 + unit.renderCount);
    // Another bus of the same slice is copied from the same render.
    ASSERT_EQ(unit.DoRender(&flags, sampleTime(512), 1, 64, &list), kAuNoErr);
    EXPECT_EQ(unit.renderCount, before + 1);
    EXPECT_EQ(left[0], 1000.0f + unit.renderCount);
    // A new slice renders again; a time stamp without a valid sample time always does.
    ASSERT_EQ(unit.DoRender(&flags, sampleTime(576), 1, 64, &list), kAuNoErr);
    AuTimeStamp noTime;
    ASSERT_EQ(unit.DoRender(&flags, noTime, 1, 64, &list), kAuNoErr);
    ASSERT_EQ(unit.DoRender(&flags, noTime, 1, 64, &list), kAuNoErr);
    // One render each for sample times 512 and 576 and one for each of the two calls without a
    // valid time make four. The repeated call for 512 adds none.
    EXPECT_EQ(unit.renderCount, before + 4);

    // Buffers without data are pointed at the element's own.
    AuBufferList pointed;
    pointed.numberBuffers = 2;
    // The host now reads the element's storage directly instead of a copy, so a later render into
    // the same element overwrites what it sees here.
    ASSERT_EQ(unit.DoRender(&flags, sampleTime(640), 0, 32, &pointed), kAuNoErr);
    EXPECT_EQ(pointed.buffers[0].data, unit.GetOutput(0)->GetChannelData(0));
    EXPECT_EQ(pointed.buffers[1].dataByteSize, 32u * sizeof(float));

    struct Bad {
        std::uint32_t bus, frames, buffers, bytes;
        OSStatus answer;
    };
    // Each row breaks one condition: bus 3 of three, 1025 frames with a limit of 1024, one buffer
    // for a stereo element, and 252 bytes where 64 frames need 256.
    const Bad bad[] = {
        {3, 64, 2, 64 * 4, kAuErrInvalidElement},
        {0, 1025, 2, 64 * 4, kAuErrTooManyFramesToProcess},
        {0, 64, 1, 64 * 4, kAuErrInvalidPropertyValue},
        {0, 64, 2, 63 * 4, kAuErrInvalidPropertyValue},
    };
    for (const Bad& b : bad) {
        // Copies the list but not the samples: both lists point to the same vectors, and changing
        // the count and sizes here leaves the good list usable for the loop below.
        AuBufferList wrong = list;
        wrong.numberBuffers = b.buffers;
        wrong.buffers[0].dataByteSize = wrong.buffers[1].dataByteSize = b.bytes;
        EXPECT_EQ(unit.DoRender(&flags, sampleTime(700), b.bus, b.frames, &wrong), b.answer) << b.bus << " " << b.frames;
    }
    EXPECT_EQ(unit.DoRender(&flags, sampleTime(700), 0, 64, nullptr), kAuErrInvalidParameter);

    // Rendering allocates nothing.
    brastel::test::AllocationCounter counter;
    // The sample time moves on by 64 for each call, so each one is a new slice and really renders.
    // The bus runs through 0, 1 and 2, which covers the copying from each output.
    for (int slice = 0; slice < 8; ++slice)
        ASSERT_EQ(unit.DoRender(&flags, sampleTime(1000.0 + 64 * slice), slice % 3, 64, &list), kAuNoErr);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(AuMidi, HostMessagesAreSplitIntoStatusAndChannelAndBadOnesRefused)
{
    Device device;
    ProbeDevice& unit = device.unit;
    // The low four bits of the status byte are the channel: 0x93 splits into 0x90 and 3, and 0xBF
    // into 0xB0 and 15. For 0xE0 the channel is 0.
    ASSERT_EQ(unit.MIDIEvent(0x93, 60, 100, 17), kAuNoErr);
    ASSERT_EQ(unit.MIDIEvent(0xE0, 0, 64, 0), kAuNoErr);
    ASSERT_EQ(unit.MIDIEvent(0xBF, 7, 127, 511), kAuNoErr);
    const std::vector<ProbeDevice::Midi> expected = {
        {0x90, 3, 60, 100, 17}, {0xE0, 0, 0, 64, 0}, {0xB0, 15, 7, 127, 511}};
    EXPECT_EQ(unit.midi, expected);
    // 0x40 lacks the top bit that marks a status byte, 128 and 200 do not fit the 7 bits of a data
    // byte, and 0x190 is more than one byte can hold. It must not be cut down to 0x90.
    for (auto bad : {std::vector<std::uint32_t>{0x40, 1, 1}, {0x90, 128, 1}, {0x90, 1, 200}, {0x190, 1, 1}})
        EXPECT_EQ(unit.MIDIEvent(bad[0], bad[1], bad[2], 0), kAuErrInvalidParameter) << bad[0];
    // Still the three good messages, so the refused ones did not get as far as HandleMidiEvent.
    EXPECT_EQ(unit.midi.size(), 3u);

    const std::uint8_t dump[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // The message is handed on whole, with its opening 0xF0 and closing 0xF7 still in place.
    ASSERT_EQ(unit.SysEx(dump, sizeof dump), kAuNoErr);
    EXPECT_EQ(unit.sysex, std::vector<std::uint8_t>(dump, dump + sizeof dump));
    EXPECT_EQ(unit.SysEx(nullptr, 4), kAuErrInvalidParameter);

    // The note-instance interface is not offered by default.
    std::uint32_t note = 0;
    EXPECT_EQ(unit.StartNote(0, 0, &note, 0, AuNoteParams{60.0f, 100.0f}), kAuErrGeneric);
    EXPECT_EQ(unit.StopNote(0, note, 0), kAuErrGeneric);
    EXPECT_EQ(unit.PrepareInstrument(0), kAuNoErr);
}

TEST(AuState, SavedStateRestoresEveryParameterIntoAFreshUnitThroughTheProperty)
{
    Device from;
    // Uses ids 0, 3, 6 up to 117, so that an id cannot be mistaken for its position in the list,
    // and values from -0.1 upwards to include negative ones.
    for (AuParameterId id = 0; id < 40; ++id)
        ASSERT_EQ(from.unit.SetParameter(id * 3, kAuScopeGlobal, 0, 0.01f * static_cast<float>(id) - 0.1f, 0), kAuNoErr);
    ASSERT_EQ(from.unit.NewFactoryPresetSet(AuPreset{4, "Warm pad"}), kAuNoErr);

    AuStateDictionary state;
    // The property's value is a pointer to a dictionary supplied by the caller. The unit fills the
    // dictionary behind it, so the results are read from state and the size is that of a pointer.
    AuStateDictionary* out = &state;
    std::uint32_t size = sizeof out;
    ASSERT_EQ(from.unit.DispatchGetProperty(kAuPropertyClassInfo, kAuScopeGlobal, 0, &out, &size), kAuNoErr);
    std::int64_t number = -1;
    ASSERT_TRUE(state.findNumber("version", &number));
    EXPECT_EQ(number, 0);
    ASSERT_TRUE(state.findNumber("subtype", &number));
    EXPECT_EQ(number, fourCharacters("Tst1"));
    ASSERT_NE(state.findData("data"), nullptr);
    // A head of 8 bytes and 8 bytes for each of the 40 parameters make 328.
    EXPECT_EQ(state.findData("data")->size(), 8u + 40 * 8);
    ASSERT_NE(state.findText("name"), nullptr);
    EXPECT_EQ(*state.findText("name"), "Warm pad");

    Device to;
    const AuStateDictionary* in = &state;
    // Setting also passes the address of a pointer. The fresh unit has no parameters yet, so each
    // value read below must have been created by the restore.
    ASSERT_EQ(to.unit.DispatchSetProperty(kAuPropertyClassInfo, kAuScopeGlobal, 0, &in, sizeof in), kAuNoErr);
    for (AuParameterId id = 0; id < 40; ++id) {
        float value = 99.0f;
        ASSERT_EQ(to.unit.GetParameter(id * 3, kAuScopeGlobal, 0, &value), kAuNoErr) << id;
        // Exact comparison is intended: both sides evaluate the same expression, and storing the
        // value must not round it.
        EXPECT_EQ(value, 0.01f * static_cast<float>(id) - 0.1f) << id;  // bit for bit
    }
    EXPECT_EQ(to.unit.GetPresetName(), "Warm pad");
    EXPECT_EQ(to.unit.SaveState(nullptr), kAuErrInvalidParameter);
    EXPECT_EQ(to.unit.RestoreState(nullptr), kAuErrInvalidParameter);
}

TEST(AuState, ADamagedStateIsRefusedAndChangesNothing)
{
    Device device;
    ASSERT_EQ(device.unit.SetParameter(5, kAuScopeGlobal, 0, 0.5f, 0), kAuNoErr);
    AuStateDictionary good;
    ASSERT_EQ(device.unit.SaveState(&good), kAuNoErr);
    // The saved state holds 0.5 and the unit now holds 0.25. A refused state that was partly
    // applied would therefore show up as 0.5.
    ASSERT_EQ(device.unit.SetParameter(5, kAuScopeGlobal, 0, 0.25f, 0), kAuNoErr);
    const std::vector<std::uint8_t> data = *good.findData("data");

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. They receive the
        // intact data bytes as an argument instead.
        void (*damage)(AuStateDictionary&, const std::vector<std::uint8_t>&);
    };
    const Case cases[] = {
        {"version 1", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setNumber("version", 1); }},
        {"no version", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.remove("version"); }},
        {"version as text", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setText("version", "0"); }},
        {"other subtype", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setNumber("subtype", 7); }},
        {"other maker", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setNumber("manufacturer", 7); }},
        {"data as number", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setNumber("data", 1); }},
        {"name as data", [](AuStateDictionary& s, const std::vector<std::uint8_t>&) { s.setData("name", "x", 1); }},
        {"cut record", [](AuStateDictionary& s, const std::vector<std::uint8_t>& d) { s.setData("data", d.data(), d.size() - 1); }},
        {"cut head", [](AuStateDictionary& s, const std::vector<std::uint8_t>& d) { s.setData("data", d.data(), 5); }},
        {"count too large", [](AuStateDictionary& s, const std::vector<std::uint8_t>& d) {
             std::vector<std::uint8_t> v = d;
             // Byte 4 lies in the second word of the head, the number of records. With 0xFF there
             // it claims far more records than the 16 bytes of data can hold.
             v[4] = 0xFF;
             s.setData("data", v.data(), v.size());
         }},
        {"unknown scope", [](AuStateDictionary& s, const std::vector<std::uint8_t>& d) {
             std::vector<std::uint8_t> v = d;
             // Byte 3 lies in the first word of the head, the scope, and the 9 turns it into one
             // that the unit does not have.
             v[3] = 9;
             s.setData("data", v.data(), v.size());
         }},
        {"good records then a bad one", [](AuStateDictionary& s, const std::vector<std::uint8_t>& d) {
             std::vector<std::uint8_t> v = d;
             // Appends a second head that announces records, with nothing after it. The first
             // group is intact, so a restore that applied values while reading would already have
             // set 0.5 before it met the error.
             v.insert(v.end(), {0, 0, 0, 0, 0, 0, 0, 3});
             s.setData("data", v.data(), v.size());
         }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so the faults do not add up and the intact state remains
        // for the end of the test.
        AuStateDictionary state = good;
        c.damage(state, data);
        EXPECT_EQ(device.unit.RestoreState(&state), kAuErrInvalidPropertyValue) << c.what;
        float value = 0.0f;
        ASSERT_EQ(device.unit.GetParameter(5, kAuScopeGlobal, 0, &value), kAuNoErr);
        EXPECT_EQ(value, 0.25f) << c.what;
    }
    // Without "data" and "name" a state is still whole.
    AuStateDictionary bare = good;
    // A missing key is accepted for these two, but a key of the wrong kind is refused, as the
    // "data as number" and "name as data" cases show. The version, in contrast, has to be present.
    bare.remove("data");
    bare.remove("name");
    EXPECT_EQ(device.unit.RestoreState(&bare), kAuNoErr);
    // The undamaged state still restores, which shows that the refusals above came from the damage
    // and not from the unit.
    ASSERT_EQ(device.unit.RestoreState(&good), kAuNoErr);
    float value = 0.0f;
    ASSERT_EQ(device.unit.GetParameter(5, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_EQ(value, 0.5f);
}

TEST(AuStateDictionary, ValuesKeepTheirKindAndKeysTheirOrder)
{
    AuStateDictionary state;
    const char zeroTerminated[] = "<Multi/>";
    // sizeof counts the terminating zero too: eight characters and the zero make 9 bytes.
    state.setData("data0", zeroTerminated, sizeof zeroTerminated);
    state.setNumber("version", 0);
    state.setText("name", "Untitled");
    // A null pointer is accepted with length 0 and stores an entry that is present but empty.
    // findData then returns an empty vector, not null, so callers can tell "empty" from "absent".
    state.setData("empty", nullptr, 0);
    EXPECT_EQ(state.keys(), (std::vector<std::string>{"data0", "version", "name", "empty"}));
    ASSERT_NE(state.findData("data0"), nullptr);
    EXPECT_EQ(state.findData("data0")->size(), sizeof zeroTerminated);  // the terminating zero is kept
    EXPECT_EQ(state.findData("data0")->back(), 0);
    EXPECT_EQ(state.findData("version"), nullptr);  // a number is no data object
    EXPECT_NE(state.find("version"), nullptr);
    EXPECT_EQ(state.findText("data0"), nullptr);
    // The kind is wrong, so the answer is false and the null output pointer is not written
    // through.
    EXPECT_FALSE(state.findNumber("name", nullptr));
    ASSERT_NE(state.findData("empty"), nullptr);
    EXPECT_TRUE(state.findData("empty")->empty());
    // Replacing changes the kind and keeps the place.
    state.setText("data0", "text");
    EXPECT_EQ(state.findData("data0"), nullptr);
    EXPECT_EQ(state.keys().front(), "data0");
    EXPECT_TRUE(state.remove("version"));
    // The second removal finds no such key and says so. Of the four entries, "data0", "name" and
    // "empty" are left.
    EXPECT_FALSE(state.remove("version"));
    EXPECT_EQ(state.size(), 3u);
}

namespace {

// Stands in for the host in the three callbacks below, which reach it through the user pointer. It
// holds the values to hand out, the status to answer and the number of calls received.
struct HostClock {
    double beat = 0.0, tempo = 0.0, downbeat = 0.0, sample = 0.0;
    float numerator = 0.0f;
    std::uint32_t denominator = 0, offset = 0;
    bool playing = false;
    OSStatus answer = kAuNoErr;
    int calls = 0;
};

OSStatus hostBeatAndTempo(void* user, double* beat, double* tempo)
{
    auto* clock = static_cast<HostClock*>(user);
    ++clock->calls;
    // Either output may be null, and then just the other is written.
    if (beat != nullptr)
        *beat = clock->beat;
    if (tempo != nullptr)
        *tempo = clock->tempo;
    // The outputs are filled even when the answer is an error, so a test can change the answer
    // without touching the rest.
    return clock->answer;
}

OSStatus hostMusicalTime(void* user, std::uint32_t* offset, float* numerator, std::uint32_t* denominator,
                         double* downbeat)
{
    auto* clock = static_cast<HostClock*>(user);
    ++clock->calls;
    *offset = clock->offset;
    *numerator = clock->numerator;
    *denominator = clock->denominator;
    *downbeat = clock->downbeat;
    return clock->answer;
}

// The last two parameters, the ends of the cycle, are left unnamed and unwritten, which fits the
// answer that the host is not cycling.
OSStatus hostTransport(void* user, bool* playing, bool* changed, double* sample, bool* cycling, double*, double*)
{
    auto* clock = static_cast<HostClock*>(user);
    ++clock->calls;
    *playing = clock->playing;
    *changed = false;
    *sample = clock->sample;
    *cycling = false;
    return clock->answer;
}

}  // namespace

TEST(AuHostCallbacks, TheHostsTableIsCalledWithItsOwnDataAndMissingOnesSaySo)
{
    Device device;
    ProbeDevice& unit = device.unit;
    double beat = -1.0, tempo = -1.0;
    EXPECT_EQ(unit.CallHostBeatAndTempo(&beat, &tempo), kAuErrNoHostCallback);
    // With no callback set, the output keeps its old value, so callers need to look at the status
    // before using it.
    EXPECT_EQ(beat, -1.0);

    HostClock clock;
    clock.beat = 13.5;
    clock.tempo = 96.0;
    clock.offset = 410;
    clock.numerator = 7.0f;
    clock.denominator = 8;
    clock.downbeat = 12.0;
    clock.playing = true;
    clock.sample = 88200.0;
    AuHostCallbackInfo table;
    // The unit passes this pointer back on each call. Changing the clock later is therefore enough
    // to change the answers, without setting the table again.
    table.hostUserData = &clock;
    table.beatAndTempoProc = hostBeatAndTempo;
    table.musicalTimeLocationProc = hostMusicalTime;
    table.transportStateProc = hostTransport;
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyHostCallbacks, kAuScopeGlobal, 0, &table, sizeof table), kAuNoErr);

    ASSERT_EQ(unit.CallHostBeatAndTempo(&beat, &tempo), kAuNoErr);
    EXPECT_EQ(beat, 13.5);
    EXPECT_EQ(tempo, 96.0);
    std::uint32_t offset = 0, denominator = 0;
    float numerator = 0.0f;
    double downbeat = 0.0;
    ASSERT_EQ(unit.CallHostMusicalTimeLocation(&offset, &numerator, &denominator, &downbeat), kAuNoErr);
    EXPECT_EQ(offset, 410u);
    EXPECT_EQ(numerator, 7.0f);
    EXPECT_EQ(denominator, 8u);
    EXPECT_EQ(downbeat, 12.0);
    bool playing = false, changed = true, cycling = true;
    double sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    ASSERT_EQ(unit.CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd), kAuNoErr);
    EXPECT_TRUE(playing);
    EXPECT_EQ(sample, 88200.0);
    clock.answer = -4;
    EXPECT_EQ(unit.CallHostBeatAndTempo(&beat, &tempo), -4);  // the host's own answer comes back
    // Counts the beat call, the musical time call, the transport call and the refused beat call.
    // The attempt before the table was set reached no host function.
    EXPECT_EQ(clock.calls, 4);

    AuHostCallbackInfo readBack;
    std::uint32_t size = sizeof readBack;
    ASSERT_EQ(unit.DispatchGetProperty(kAuPropertyHostCallbacks, kAuScopeGlobal, 0, &readBack, &size), kAuNoErr);
    EXPECT_EQ(readBack.hostUserData, &clock);
    EXPECT_EQ(readBack.transportStateProc, &hostTransport);

    // An older host's shorter table leaves the callbacks it does not know unset.
    ASSERT_EQ(unit.DispatchSetProperty(kAuPropertyHostCallbacks, kAuScopeGlobal, 0, &table,
                                       offsetof(AuHostCallbackInfo, musicalTimeLocationProc)),
              kAuNoErr);
    EXPECT_EQ(unit.CallHostBeatAndTempo(&beat, &tempo), -4);
    EXPECT_EQ(unit.CallHostMusicalTimeLocation(&offset, &numerator, &denominator, &downbeat), kAuErrNoHostCallback);
    EXPECT_EQ(unit.CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd),
              kAuErrNoHostCallback);
    // A length beyond the known table must be refused by its size alone, because there are no
    // further bytes of the table to read behind the pointer.
    EXPECT_EQ(unit.DispatchSetProperty(kAuPropertyHostCallbacks, kAuScopeGlobal, 0, &table, sizeof table + 8),
              kAuErrInvalidPropertyValue);
}

TEST(AuListeners, GesturesValuesAndPropertyChangesReachEveryListenerInOrder)
{
    Device device;
    ProbeDevice& unit = device.unit;
    AuEventRecorder first, second;
    ASSERT_TRUE(unit.AddEventListener(&first));
    ASSERT_TRUE(unit.AddEventListener(&second));
    // Adding a listener again reports success but takes no second place. Otherwise the first
    // recorder would hold twice the four events expected below.
    ASSERT_TRUE(unit.AddEventListener(&first));  // once only

    // The reference carries the unit itself, so the free functions below find their target through
    // it and need no other handle.
    AuParameterRef parameter{&unit, 17, kAuScopeGlobal, 0};
    AuEvent begin;
    begin.kind = kAuEventBeginParameterChangeGesture;
    begin.parameter = parameter;
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), kAuNoErr);
    // Setting through the listener call sets the unit's parameter, then tells.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 0.625f, 0), kAuNoErr);
    float value = 0.0f;
    ASSERT_EQ(unit.GetParameter(17, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_EQ(value, 0.625f);
    AuEvent end = begin;
    end.kind = kAuEventEndParameterChangeGesture;
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), kAuNoErr);
    unit.PropertyChanged(kAuPropertyParameterList, kAuScopeGlobal, 0);

    // A set the unit refuses tells nobody.
    AuParameterRef missing{&unit, 17, kAuScopeOutput, 4};
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &missing, 1.0f, 0), kAuErrInvalidElement);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, nullptr, 1.0f, 0), kAuErrInvalidParameter);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), kAuErrInvalidParameter);

    for (const AuEventRecorder* recorder : {&first, &second}) {
        const std::vector<AuEvent> events = recorder->events();
        // Four events: begin, value, end and property change. The refused set and the two null
        // calls add nothing.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].kind, kAuEventBeginParameterChangeGesture);
        EXPECT_EQ(events[1].kind, kAuEventParameterValueChange);
        EXPECT_EQ(events[1].value, 0.625f);
        EXPECT_EQ(events[1].parameter.parameterId, 17u);
        EXPECT_EQ(events[2].kind, kAuEventEndParameterChangeGesture);
        EXPECT_EQ(events[2].parameter.parameterId, 17u);
        EXPECT_EQ(events[3].kind, kAuEventPropertyChange);
        EXPECT_EQ(events[3].propertyId, kAuPropertyParameterList);
        EXPECT_EQ(events[3].parameter.unit, &unit);
    }
    EXPECT_EQ(first.eventsOfKind(kAuEventEndParameterChangeGesture).size(), 1u);
    // After the removal the next change reaches the second recorder alone, so the counts part: 4
    // and 5.
    unit.RemoveEventListener(&first);
    unit.PropertyChanged(kAuPropertyParameterList, kAuScopeGlobal, 0);
    EXPECT_EQ(first.events().size(), 4u);
    EXPECT_EQ(second.events().size(), 5u);

    // Room is bounded and said so.
    std::vector<AuEventRecorder> more(16);
    int added = 0;
    for (AuEventRecorder& recorder : more)
        added += unit.AddEventListener(&recorder) ? 1 : 0;
    // There is room for eight. The second recorder still holds one place, so seven of the sixteen
    // get in and the other nine are told no.
    EXPECT_EQ(added, 7);
    // Also runs over the nine recorders that were not accepted, so removing a listener that is not
    // registered has to be harmless.
    for (AuEventRecorder& recorder : more)
        unit.RemoveEventListener(&recorder);
}

namespace {

// Runs on across the tests in this process, so the factory test compares it with a value taken
// just before opening and not with a fixed number.
int gMade = 0;

AUBase* makeProbe(AuComponentInstance instance)
{
    ++gMade;
    // The caller takes ownership: the unit is deleted on close. Its two outputs distinguish it
    // from the default of one.
    return new ProbeDevice(instance, 2);
}

AUBase* throwStatus(AuComponentInstance)
{
    throw AuStatusError{-10875};
}
AUBase* throwMemory(AuComponentInstance)
{
    throw std::bad_alloc();
}
AUBase* throwInteger(AuComponentInstance)
{
    // A bare integer is treated as a status code of its own, so the opener has to answer 42 and
    // not the general error.
    throw 42;
}
AUBase* throwOther(AuComponentInstance)
{
    throw std::runtime_error("other");
}

// A unit whose set-up after construction fails: it must not stay behind.
class FailingSetUp : public MusicDeviceBase {
public:
    // Counts the objects alive, up here and down in the destructor, so the test can tell whether a
    // unit was left behind.
    explicit FailingSetUp(AuComponentInstance instance) : MusicDeviceBase(instance, 0, 1) { ++live; }
    ~FailingSetUp() override { --live; }
    // By now the constructor has finished, so the language does not clean up by itself as it would
    // for a throwing constructor. Whoever called the maker has to delete the unit.
    void PostConstructor() override { throw AuStatusError{-10871}; }
    static int live;
};
int FailingSetUp::live = 0;

AUBase* makeFailingSetUp(AuComponentInstance instance)
{
    return new FailingSetUp(instance);
}

}  // namespace

TEST(AuComponent, OpenTurnsEveryFailureIntoAStatusAndLeavesNoStorage)
{
    struct Case {
        const char* what;
        AuUnitMaker maker;
        OSStatus answer;
    };
    const Case cases[] = {
        {"status error", throwStatus, -10875},
        {"memory", throwMemory, kAuErrMemoryFull},
        {"integer", throwInteger, 42},
        {"anything else", throwOther, kAuErrGeneric},
        {"set-up after construction", makeFailingSetUp, -10871},
    };
    for (const Case& c : cases) {
        AuComponentInstanceRecord instance = makeInstance();
        EXPECT_EQ(AuComponentEntry(kAuSelectOpen, &instance, c.maker), c.answer) << c.what;
        // After a failed open the record must be empty again, without a pointer to a unit that was
        // deleted or not made.
        EXPECT_EQ(AuGetUnit(&instance), nullptr) << c.what;
    }
    // Zero means that the destructor ran for the unit whose set-up failed. The null pointer
    // checked above could not show this, since a leaked unit would look the same.
    EXPECT_EQ(FailingSetUp::live, 0);

    AuComponentInstanceRecord instance = makeInstance();
    ASSERT_EQ(AuComponentEntry(kAuSelectOpen, &instance, makeProbe), kAuNoErr);
    auto* unit = dynamic_cast<ProbeDevice*>(AuGetUnit(&instance));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Outputs().GetNumberOfElements(), 2u);  // made after construction
    EXPECT_EQ(unit->GetComponentDescription().componentSubType, fourCharacters("Tst1"));
    EXPECT_EQ(AuComponentEntry(kAuSelectOpen, &instance, makeProbe), kAuErrGeneric);  // opened already
    EXPECT_EQ(AuComponentEntry(99, &instance, makeProbe), kAuErrGeneric);
    EXPECT_EQ(AuComponentEntry(kAuSelectOpen, nullptr, makeProbe), kAuErrInvalidParameter);
    // Closing needs no maker, so null is fine here. It empties the record, which is why a second
    // close has nothing to work on and answers the general error.
    ASSERT_EQ(AuComponentEntry(kAuSelectClose, &instance, nullptr), kAuNoErr);
    EXPECT_EQ(AuGetUnit(&instance), nullptr);
    EXPECT_EQ(AuComponentEntry(kAuSelectClose, &instance, nullptr), kAuErrGeneric);
}

TEST(AuComponent, AHostDrivesAUnitThroughTheFactorysInterface)
{
    AuPlugInInterface* plugin = AuMakeFactoryInterface(makeProbe);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->reserved, nullptr);
    EXPECT_EQ(plugin->Lookup(0), nullptr);
    // Lookup returns one general pointer type for all functions. Each has to be cast back to the
    // exact signature of its selector before the call, and an unknown selector such as 0 gives
    // null.
    const auto initialize = reinterpret_cast<AuInitializeProc>(plugin->Lookup(kAuLookupInitialize));
    const auto render = reinterpret_cast<AuRenderProc>(plugin->Lookup(kAuLookupRender));
    const auto midi = reinterpret_cast<AuMidiEventProc>(plugin->Lookup(kAuLookupMidiEvent));
    const auto setParameter = reinterpret_cast<AuSetParameterProc>(plugin->Lookup(kAuLookupSetParameter));
    const auto getParameter = reinterpret_cast<AuGetParameterProc>(plugin->Lookup(kAuLookupGetParameter));
    const auto getProperty = reinterpret_cast<AuGetPropertyProc>(plugin->Lookup(kAuLookupGetProperty));
    const auto uninitialize = reinterpret_cast<AuUninitializeProc>(plugin->Lookup(kAuLookupUninitialize));
    ASSERT_TRUE(initialize && render && midi && setParameter && getParameter && getProperty && uninitialize);
    // The functions can be looked up before a unit exists, but calling them then gives an error
    // status instead of a crash.
    EXPECT_EQ(initialize(plugin), kAuErrGeneric);  // nothing opened yet

    AuComponentInstanceRecord instance = makeInstance();
    const int made = gMade;
    ASSERT_EQ(plugin->Open(plugin, &instance), kAuNoErr);
    EXPECT_EQ(gMade, made + 1);
    auto* unit = dynamic_cast<ProbeDevice*>(AuFactoryUnit(plugin));
    ASSERT_NE(unit, nullptr);
    // The interface and the instance record refer to the same unit, so either way leads to the
    // object the host is driving.
    EXPECT_EQ(AuGetUnit(&instance), unit);

    ASSERT_EQ(initialize(plugin), kAuNoErr);
    EXPECT_TRUE(unit->IsInitialized());
    ASSERT_EQ(midi(plugin, 0x91, 64, 90, 3), kAuNoErr);
    ASSERT_EQ(unit->midi.size(), 1u);
    EXPECT_EQ(unit->midi[0].channel, 1u);
    ASSERT_EQ(setParameter(plugin, 2, kAuScopeGlobal, 0, 0.5f, 0), kAuNoErr);
    float value = 0.0f;
    ASSERT_EQ(getParameter(plugin, 2, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_EQ(value, 0.5f);
    std::uint32_t count = 0, size = 4;
    ASSERT_EQ(getProperty(plugin, kAuPropertyElementCount, kAuScopeOutput, 0, &count, &size), kAuNoErr);
    EXPECT_EQ(count, 2u);
    std::uint32_t flags = 0;
    AuTimeStamp stamp = sampleTime(0);
    AuBufferList list;
    // The buffers are given no data, so the render call below points them at the element's own
    // storage.
    list.numberBuffers = 2;
    ASSERT_EQ(render(plugin, &flags, &stamp, 1, 16, &list), kAuNoErr);
    ASSERT_NE(list.buffers[0].data, nullptr);
    // Bus 1, channel 0, frame 4 in the unit's first render: 1000 + 4 + 1 = 1005.
    EXPECT_EQ(static_cast<float*>(list.buffers[0].data)[4], 1000.0f + 4 + unit->renderCount);
    ASSERT_EQ(uninitialize(plugin), kAuNoErr);
    EXPECT_EQ(unit->cleanupCalls, 1);
    ASSERT_EQ(initialize(plugin), kAuNoErr);
    EXPECT_EQ(unit->initializeCalls, 2);  // again after a clean-up
    // One interface drives one unit at a time, so a second open is refused while the first is
    // still there.
    EXPECT_EQ(plugin->Open(plugin, &instance), kAuErrGeneric);
    // Closing cleans the unit up, deletes it and the interface record.
    ASSERT_EQ(plugin->Close(plugin), kAuNoErr);
    EXPECT_EQ(AuGetUnit(&instance), nullptr);
}

TEST(AuIdleTimer, FiresFirstAfterItsDelayThenEveryPeriodUntilInvalidated)
{
    auto loop = std::make_shared<RunLoop>();
    std::vector<std::chrono::steady_clock::time_point> firings;
    const auto start = std::chrono::steady_clock::now();
    // A first delay of 40 ms and a period of 5 ms. The callback refers to the local vector, which
    // is declared earlier and so outlives the timer.
    AuIdleTimer timer(loop, 40, 5, [&] { firings.push_back(std::chrono::steady_clock::now()); });
    EXPECT_TRUE(timer.IsValid());
    // A pass straight after creation must not fire, as the delay has not run out.
    loop->runOnce(0);
    EXPECT_TRUE(firings.empty());
    // The limit of five seconds turns a timer that does not fire into a failed test instead of an
    // endless loop.
    while (firings.size() < 4 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        loop->runOnce(50);
    ASSERT_EQ(firings.size(), 4u);
    // Just lower bounds are checked, here and for the periods. A busy machine may fire late
    // without breaking the rule, but firing early is an error.
    EXPECT_GE(firings[0] - start, std::chrono::milliseconds(40));
    for (std::size_t i = 1; i < firings.size(); ++i)
        EXPECT_GE(firings[i] - firings[i - 1], std::chrono::milliseconds(5)) << i;
    timer.Invalidate();
    EXPECT_FALSE(timer.IsValid());
    const auto stopped = std::chrono::steady_clock::now();
    // Keeps the loop going for 30 ms, six periods of the timer, so a firing that survived the
    // invalidation would have had time to appear.
    while (std::chrono::steady_clock::now() - stopped < std::chrono::milliseconds(30))
        loop->runOnce(10);
    EXPECT_EQ(firings.size(), 4u);

    // A timer that invalidates itself from its own callback stops at once.
    int calls = 0;
    // The callback is written before the timer it belongs to exists, so it reaches the timer
    // through this pointer. It has to be set before the loop runs again, or the callback would
    // follow null.
    AuIdleTimer* self = nullptr;
    AuIdleTimer once(loop, 0, 1, [&] {
        ++calls;
        self->Invalidate();
    });
    self = &once;
    // With a delay of 0 and a period of 1 ms, several passes leave room for more firings. One call
    // shows that invalidating from inside the callback also prevents the next period.
    for (int i = 0; i < 5; ++i)
        loop->runOnce(5);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(once.IsValid());
}
