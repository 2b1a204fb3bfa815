// The guitar amplifier with programs (type 18): its texts and programs, the
// choice of one of twelve impulses (made by python's wave module) with its
// level, the input stage against a numpy transcription on a sox sweep, the
// tone stage against scipy (lfilter and freqz) at two rates, the master gain
// in both process forms, and the unit without its impulse folder.
#include "ImpulseTestKit.h"

#include "../rack-units/RackUnitTestKit.h"
#include "ImpulseConvolver.h"
#include "SmokeAmp.h"
#include "ValueConversions.h"

#include <chrono>
#include <cmath>
#include <future>
#include <sstream>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

// The cast is to a reference, so a unit of another type throws std::bad_cast and fails the test
// instead of handing back a null pointer.
SmokeAmp& asSmoke(EffectUnit& unit) { return dynamic_cast<SmokeAmp&>(unit); }
// Needs a unit made while the impulse folder existed: without the folder core.host is null and
// this would dereference it.
ImpulseConvolver& convolverOf(SmokeAmp& amp) { return dynamic_cast<ImpulseConvolver&>(*amp.core.host->processor); }

// The twelve files of tools/fixtures/cabinet_impulses.py, in the order their
// names sort without regard to case; file j holds 0.5 at frame j.
const char* const kTwelve[12] = {"a_usa_on",    "B_plexi_on",    "c_British_on", "D_chief_on",
                                 "e_rectify_on", "F_twin_on",    "g_USA_off",    "h_Plexi_off",
                                 "I_british_off", "j_Chief_off", "K_rectify_off", "l_TWIN_off"};
// Entry j is the level that belongs to kTwelve[j], so the two arrays must keep the same order. The
// values are parameter-like levels, not gains; levelGain turns them into factors.
const float kLevels[12] = {0.355f, 0.175f, 0.35f, 0.37f, 0.2f, 0.195f, 0.14f, 0.155f, 0.145f, 0.155f, 0.205f, 0.16f};

// Maps a level of 0 to 1 linearly onto -20 to +20 dB and then to a factor. 0.5 gives 0 dB, a
// factor of 1; 0.355 gives 14.2 - 20 = -5.8 dB, about 0.513.
double levelGain(float level) { return std::pow(10.0, (double(level) * 40.0 - 20.0) / 20.0); }

// Only the start of a command line: callers append the subcommand, "input" or "tone", and its
// arguments, each with a leading space.
std::string script() { return systemPython() + " " + sourcePath("tools/fixtures/smoke_amp_reference.py"); }

// Tests that compare against the script skip themselves when this is false. The import is really
// run, so an installed python without numpy or scipy counts as not having the tools.
bool haveReferenceTools()
{
    return brastel::test::haveTool("sox") &&
           runCommand(systemPython() + " -c 'import numpy, scipy.signal' >/dev/null 2>&1") == 0;
}

// Head off, input low, no drive, cabinet off, equaliser off, unity master:
// the unit hands its input on (plus 1e-24).
void makeTransparent(EffectUnit& unit)
{
    unit.setParameter(SmokeAmp::kAmpHead, 0.0f);
    unit.setParameter(SmokeAmp::kInput, 0.0f);
    unit.setParameter(SmokeAmp::kDrive, 0.0f);
    unit.setParameter(SmokeAmp::kCabinets, 0.0f);
    unit.setParameter(SmokeAmp::kEq, 0.0f);
    // The master gain is twice the parameter, so 0.5 is a factor of exactly 1 and samples can be
    // compared for equality.
    unit.setParameter(SmokeAmp::kMaster, 0.5f);
}

// Adds the unit's own impulse folder to the base fixture. The folder must be made before the unit,
// because a fresh unit already knows whether it is present and a folder made later is not what the
// tests rely on.
class SmokeAmpTest : public ImpulseUnitTest {
protected:
    // The "Smoke" folder with the twelve impulses (or empty).
    void makeSmokeFolder(bool withImpulses = true)
    {
        const std::string folder = impulseRoot + "/Smoke";
        ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
        // Without impulses the folder still exists but is empty, which is a different case from no
        // folder at all: the unit then has a convolver but nothing to convolve with.
        if (withImpulses) {
            ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/cabinet_impulses.py") +
                                 " twelve '" + folder + "'"),
                      0);
        }
    }
};

} // namespace

// ---------------------------------------------------------------- texts and programs

TEST_F(SmokeAmpTest, UnitAnswersAsItsTableRow)
{
    registerModelUnits();
    rackkit::expectTableRow(18);
    // The fixed seed gives the same random sequence on every run, so a failure can be repeated.
    std::mt19937 random(18);
    rackkit::expectReadBackChangesNothing(18, random);
    rackkit::expectProbeLeavesNoTrace(18, random);
}

TEST_F(SmokeAmpTest, TextsOfEveryParameter)
{
    auto unit = makeUnit(18);
    // Listed in the order of the parameter indices; the loop compares entry i with parameter i.
    const char* names[12] = {"Amp Head", "Amplifiers", "Mic Position", "Cabinets", "Input",  "Drive",
                             "Master",   "EQ",         "Bass",         "Middle",   "Treble", "Presence"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(parameterName(*unit, i), names[i]);
        EXPECT_EQ(parameterLabel(*unit, i), " ");
    }
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), "Dedov Adi");
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Pairs such as 0.5 and 0.51 pin the switches' threshold: exactly 0.5 still counts as off, low
    // or on axis. The knobs show the value times 100 with two decimals, so 0.257 reads "25.70". A
    // choice past the end of its list, such as amplifier 6 or cabinet 4, shows an empty text.
    const Case cases[] = {
        {0, 0.51f, "ON"},   {0, 0.5f, "OFF"},        {7, 1.0f, "ON"},           {7, 0.2f, "OFF"},
        {4, 0.51f, "HIGH"}, {4, 0.5f, "LOW"},         {2, 0.51f, "OFF AXIS"},   {2, 0.5f, "ON AXIS"},
        {2, 1.0f, "OFF AXIS"}, {5, 0.257f, "25.70"}, {6, 0.5f, "50.00"},        {8, 1.0f, "100.00"},
        {9, 0.0f, "0.00"},  {10, 0.333f, "33.30"},    {11, 0.75f, "75.00"},
        {1, indexToParameterValue(0), "USA"},         {1, indexToParameterValue(1), "Plexi"},
        {1, indexToParameterValue(2), "British"},     {1, indexToParameterValue(3), "Chief"},
        {1, indexToParameterValue(4), "Rectify"},     {1, indexToParameterValue(5), "Twin"},
        {1, indexToParameterValue(6), ""},            {1, 0.5f, ""},
        {3, indexToParameterValue(0), "OFF"},         {3, indexToParameterValue(1), "1x12"},
        {3, indexToParameterValue(2), "2x12"},        {3, indexToParameterValue(3), "4x12"},
        {3, indexToParameterValue(4), ""},
    };
    for (const Case& c : cases) {
        unit->setParameter(c.index, c.value);
        EXPECT_EQ(parameterDisplay(*unit, c.index), c.text) << c.index << " " << c.value;
    }
    // The two choices keep fractions of their lists and read back as set.
    unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(4));
    EXPECT_EQ(unit->getParameter(SmokeAmp::kAmplifiers), indexToParameterValue(4));
    // The core keeps index / (count - 1): amplifier 4 of six is 4 / 5 = 0.8, and cabinet 2 of four
    // below is 2 / 3. The host still reads back its own encoding, so the two values must not be
    // mixed up.
    EXPECT_FLOAT_EQ(asSmoke(*unit).core.ampValue.load(), 0.8f);
    unit->setParameter(SmokeAmp::kCabinets, indexToParameterValue(2));
    EXPECT_EQ(unit->getParameter(SmokeAmp::kCabinets), indexToParameterValue(2));
    EXPECT_FLOAT_EQ(asSmoke(*unit).core.cabinetValue.load(), 2.0f / 3.0f);

    auto& amp = asSmoke(*unit);
    char text[kEffectTextSize];
    amp.getVendorString(text);
    EXPECT_STREQ(text, "Quillmont");
    EXPECT_TRUE(amp.getProductString(text));
    EXPECT_STREQ(text, "Dedov Adi");
    EXPECT_EQ(amp.getVendorVersion(), 1000);
}

// The default program shows "USA" and "2x12"; programs keep the host's
// encoding, so applying one selects what was set; names are cut to 31.
TEST_F(SmokeAmpTest, ProgramsKeepWhatWasSet)
{
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    EXPECT_EQ(amp.numPrograms, 7);
    char name[64];
    // Every program starts with the same name, and index 7, one past the last, must be refused.
    for (int p = 0; p < 7; ++p) {
        ASSERT_TRUE(amp.getProgramNameIndexed(0, p, name));
        EXPECT_STREQ(name, "Basic Amp");
    }
    EXPECT_FALSE(amp.getProgramNameIndexed(0, 7, name));
    const char* defaults[12] = {"ON", "USA", "ON AXIS", "2x12", "LOW", "0.00", "50.00", "ON", "50.00", "50.00",
                                "50.00", "50.00"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(parameterDisplay(*unit, i), defaults[i]) << i;
    // The program holds the host's encoding of index 2 and not the fraction 2 / 3 that the core
    // keeps. Storing the fraction would select something else when the program is applied.
    EXPECT_EQ(amp.program(0).values[SmokeAmp::kCabinets].load(), indexToParameterValue(2));
    EXPECT_EQ(amp.program(0).values[SmokeAmp::kAmplifiers].load(), 0.0f);
    EXPECT_TRUE(amp.core.cabinetOn.load());

    // From here on each set value lands in program 3, whether it comes through setParameter or as
    // text.
    amp.setProgram(3);
    unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(4));
    // The text must parse to the very float that indexToParameterValue(3) gives, since the stored
    // value is compared exactly below; it then shows as "4x12".
    EXPECT_TRUE(amp.setParameterFromText(SmokeAmp::kCabinets, "0.06"));
    // Text above the range is clamped, so 1.7 is stored as 1.0.
    EXPECT_TRUE(amp.setParameterFromText(SmokeAmp::kMicPosition, "1.7"));
    // A null text is accepted and reported as handled, while index 12, one past the last
    // parameter, is refused.
    EXPECT_TRUE(amp.setParameterFromText(SmokeAmp::kDrive, nullptr));
    EXPECT_FALSE(amp.setParameterFromText(12, "0.5"));
    EXPECT_EQ(amp.program(3).values[SmokeAmp::kAmplifiers].load(), indexToParameterValue(4));
    EXPECT_EQ(amp.program(3).values[SmokeAmp::kCabinets].load(), indexToParameterValue(3));
    EXPECT_EQ(amp.program(3).values[SmokeAmp::kMicPosition].load(), 1.0f);
    amp.setProgramName("A program name far longer than thirty-one characters");
    amp.getProgramName(name);
    EXPECT_EQ(std::string(name), std::string("A program name far longer than thirty-one characters").substr(0, 31));

    // Going back to program 0 shows that the edits stayed in program 3; returning to 3 shows that
    // applying a program restores both choices and the microphone.
    amp.setProgram(0);
    EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kAmplifiers), "USA");
    EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kCabinets), "2x12");
    amp.setProgram(3);
    EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kAmplifiers), "Rectify");
    EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kCabinets), "4x12");
    EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kMicPosition), "OFF AXIS");
    EXPECT_EQ(unit->getParameter(SmokeAmp::kCabinets), indexToParameterValue(3));
    // A program number out of range is ignored and the current program stays selected.
    amp.setProgram(9);
    EXPECT_EQ(amp.curProgram, 3);
}

// ---------------------------------------------------------------- impulses

// Microphone and amplifier pick one of twelve impulses (the n-th file by
// name), whose level the convolver takes at once.
TEST_F(SmokeAmpTest, MicrophoneAndAmplifierChooseTheImpulse)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "python3 with numpy is needed";
    makeSmokeFolder();
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    ASSERT_TRUE(amp.core.impulseFolderPresent);
    // The first load must be over before the selection changes, so that each later wait is for one
    // known file.
    ASSERT_TRUE(waitForLoad(amp.core.loader, "a_usa_on.wav"));

    unit->setParameter(SmokeAmp::kMicPosition, 1.0f);
    // The index is the amplifier plus 6 when the microphone is off axis: USA is 0, so 0 + 6 = 6.
    // With Chief, 3 below, it becomes 3 + 6 = 9.
    EXPECT_EQ(amp.core.loader.selectedIndex.load(), 6);
    ASSERT_TRUE(waitForLoad(amp.core.loader, "g_USA_off.wav"));
    unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(3));
    EXPECT_EQ(amp.core.loader.selectedIndex.load(), 9);
    // Checked before waiting for the file: the level changes with the choice, not with the end of
    // the load. Entry 9 has level 0.155, which is 0.155 * 40 - 20 = -13.8 dB.
    EXPECT_NEAR(convolverOf(amp).outputGain(), std::pow(10.0, -13.8 / 20.0), 1e-6);
    ASSERT_TRUE(waitForLoad(amp.core.loader, "j_Chief_off.wav"));

    // The same amplifier again queues nothing (a job would wait for the flag).
    ASSERT_TRUE(amp.core.loader.tryBeginProcessing());
    unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(3));
    // With the flag held by the test a queued job could not finish, so an idle pool proves that no
    // job was queued. A plain check without the flag could miss a job that had already ended.
    EXPECT_TRUE(loadPoolIdle());
    // The microphone alone selects again.
    unit->setParameter(SmokeAmp::kMicPosition, 0.0f);
    EXPECT_EQ(amp.core.loader.selectedIndex.load(), 3);
    // The same held flag now keeps the new job visible in the pool.
    EXPECT_FALSE(loadPoolIdle());
    // The job needs the flag, so it must be given back before the wait for the file.
    amp.core.loader.endProcessing();
    ASSERT_TRUE(waitForLoad(amp.core.loader, "D_chief_on.wav"));
    // Set while the flag was held, the level reaches the convolver with the
    // next block.
    EXPECT_NEAR(convolverOf(amp).outputGain(), std::pow(10.0, -13.8 / 20.0), 1e-6);
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    runUnit(*unit, l, r);
    // The index went from 9 to 3, so the level went from -13.8 dB to 0.37 * 40 - 20 = -5.2 dB.
    EXPECT_NEAR(convolverOf(amp).outputGain(), levelGain(0.37f), 1e-6);
}

// Each impulse convolves the input times its level: file j is 0.5 at frame
// j, so an impulse in comes out 0.5 x level at frame j.
TEST_F(SmokeAmpTest, EachImpulseSoundsAtItsLevel)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "python3 with numpy is needed";
    makeSmokeFolder();
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    unit->setSampleRate(44100.0f);
    makeTransparent(*unit);
    // makeTransparent switched the head off, so it has to be switched on after that call for the
    // convolution to run.
    unit->setParameter(SmokeAmp::kAmpHead, 1.0f);
    for (int j = 0; j < 12; ++j) {
        SCOPED_TRACE(kTwelve[j]);
        // Splits j into the two parameters: j = 9 gives off axis and amplifier 9 % 6 = 3, the file
        // "j_Chief_off".
        unit->setParameter(SmokeAmp::kMicPosition, j >= 6 ? 1.0f : 0.0f);
        unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(j % 6));
        ASSERT_TRUE(waitForLoad(amp.core.loader, std::string(kTwelve[j]) + ".wav"));
        // Clears what the previous round left behind, so only this round's impulse can show up in
        // the output.
        unit->reset();
        std::vector<float> l(256, 0.0f), r(256, 0.0f);
        // The channels get different sizes and signs, so a swapped or shared channel would fail
        // the check.
        l[0] = 1.0f;
        r[0] = -0.5f;
        runUnit(*unit, l, r);
        // For j = 0 this is 0.5 * 0.513, about 0.256. Every other sample must be silent, which
        // also catches a wrong file, since its peak would sit at another frame.
        const double g = 0.5 * levelGain(kLevels[j]);
        for (int i = 0; i < 256; ++i) {
            ASSERT_NEAR(l[i], i == j ? g : 0.0, 2e-6) << i;
            ASSERT_NEAR(r[i], i == j ? -0.5 * g : 0.0, 2e-6) << i;
        }
    }
}

// Without the folder the unit runs without convolution and the amplifier
// choice is a stored value only; with the folder but no impulse loaded the
// head is silent; while a load holds the flag the block passes untouched.
TEST_F(SmokeAmpTest, ConvolutionStepWithoutFolderImpulseOrFlag)
{
    // Two seeds give two different channels, so an exchange of left and right would be noticed.
    const std::vector<float> inL = noiseOf(512, 21, 0.5f), inR = noiseOf(512, 22, 0.5f);
    {
        auto unit = makeUnit(18);
        auto& amp = asSmoke(*unit);
        EXPECT_FALSE(amp.core.impulseFolderPresent);
        EXPECT_EQ(amp.core.host, nullptr);
        makeTransparent(*unit);
        unit->setParameter(SmokeAmp::kAmpHead, 1.0f);
        unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(2));
        EXPECT_EQ(parameterDisplay(*unit, SmokeAmp::kAmplifiers), "British");
        // -1 means that nothing was ever selected: without the folder the choice does not reach
        // the loader, although its text changes.
        EXPECT_EQ(amp.core.loader.selectedIndex.load(), -1);
        EXPECT_TRUE(loadPoolIdle());
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r);
        EXPECT_EQ(l, inL);
        EXPECT_EQ(r, inR);
    }
    makeSmokeFolder(false);
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    ASSERT_TRUE(amp.core.impulseFolderPresent);
    // No file name is given because none can be loaded; this only waits until the loader has
    // finished with the empty folder.
    ASSERT_TRUE(waitForLoad(amp.core.loader));
    makeTransparent(*unit);
    unit->setParameter(SmokeAmp::kAmpHead, 1.0f);
    std::vector<float> l = inL, r = inR;
    runUnit(*unit, l, r);
    EXPECT_EQ(l, std::vector<float>(l.size(), 0.0f));
    EXPECT_EQ(r, std::vector<float>(r.size(), 0.0f));
    // Stands in for a load that is using the convolver. The block cannot take the flag, so it
    // skips the convolution, and the output is the input and not the silence seen just before.
    ASSERT_TRUE(amp.core.loader.tryBeginProcessing());
    l = inL;
    r = inR;
    runUnit(*unit, l, r);
    amp.core.loader.endProcessing();
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

// Set-up and reset never wait for the flag; what they skipped is done by the
// next call that takes it.
TEST_F(SmokeAmpTest, SkippedHostSetUpIsMadeUpByTheNextHolder)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "python3 with numpy is needed";
    makeSmokeFolder();
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    ASSERT_TRUE(waitForLoad(amp.core.loader, "a_usa_on.wav"));
    ASSERT_TRUE(amp.core.loader.tryBeginProcessing());
    // Run on another thread so that a call that waits for the flag shows up as a timeout and does
    // not hang the test.
    auto done = std::async(std::launch::async, [&] {
        unit->setSampleRate(96000.0f);
        unit->reset();
    });
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Must come before the assertion. A future from std::async waits for its task when destroyed,
    // so leaving the test with the flag still held could block for ever if the task were waiting
    // for it.
    amp.core.loader.endProcessing();
    ASSERT_TRUE(returned);
    done.get();
    EXPECT_TRUE(amp.core.loader.hostSetUpOwed());
    // The convolver still has the old rate because the set-up could not touch it; only the debt
    // was noted. The next block takes the flag, settles the debt and brings it to 96000 Hz.
    EXPECT_FLOAT_EQ(convolverOf(amp).sampleRate(), 44100.0f);
    std::vector<float> l(128, 0.1f), r(128, 0.1f);
    runUnit(*unit, l, r);
    EXPECT_FALSE(amp.core.loader.hostSetUpOwed());
    EXPECT_FLOAT_EQ(convolverOf(amp).sampleRate(), 96000.0f);
    EXPECT_EQ(amp.core.sampleRate, 96000);
}

// ---------------------------------------------------------------- input and tone stages

TEST_F(SmokeAmpTest, DriveAndInputSettings)
{
    auto unit = makeUnit(18);
    auto& core = asSmoke(*unit).core;
    unit->setParameter(SmokeAmp::kDrive, 1.0f);
    // At full drive the floor is 10^-3.5, about 0.000316, and the make-up 0.1. At zero both are 1,
    // so the stage changes nothing.
    EXPECT_FLOAT_EQ(core.driveFloor.load(), std::pow(10.0f, -3.5f));
    EXPECT_FLOAT_EQ(core.driveMakeup.load(), 0.1f);
    unit->setParameter(SmokeAmp::kDrive, 0.0f);
    EXPECT_FLOAT_EQ(core.driveMakeup.load(), 1.0f);
    EXPECT_FLOAT_EQ(core.driveFloor.load(), 1.0f);
    // Drive at 0.01: no limiter, the input (plus 1e-24) passes.
    makeTransparent(*unit);
    unit->setParameter(SmokeAmp::kDrive, 0.01f);
    const std::vector<float> inL = noiseOf(300, 23, 0.9f), inR = noiseOf(300, 24, 0.9f);
    std::vector<float> l = inL, r = inR;
    runUnit(*unit, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    // An envelope still at 0 after 300 loud samples shows that the limiter did not run at all, not
    // merely that it had no audible effect.
    EXPECT_EQ(core.driveEnvelope, 0.0f);
}

// Soft clip and drive limiter against a numpy transcription on a sox sweep.
TEST_F(SmokeAmpTest, InputStageMatchesNumpyOnASoxSweep)
{
    if (!haveReferenceTools())
        GTEST_SKIP() << "sox and python3 with numpy and scipy are needed";
    const std::string dir = makeTempDir("smoke-input");
    // Writes raw mono 32-bit floats. 0.3 s at 44100 Hz is about 13230 samples, which the size
    // check below relies on.
    ASSERT_EQ(runCommand("sox -V1 -n -r 44100 -c 1 -t f32 '" + dir + "/sweep.f32' synth 0.3 sine 30-15000 vol 0.9"), 0);
    const std::vector<float> sweep = readFloats(dir + "/sweep.f32");
    ASSERT_GT(sweep.size(), 13000u);
    std::vector<float> inL(sweep.size()), inR(sweep.size());
    for (size_t i = 0; i < sweep.size(); ++i) {
        // The sweep peaks near 0.9, so the left channel reaches about 2.25 and the right only
        // about 0.27.
        inL[i] = 2.5f * sweep[i];                          // into the clip
        inR[i] = 0.3f * sweep[sweep.size() - 1 - i];       // quieter, the other way
    }
    // The script takes one file with the whole left channel followed by the whole right, and
    // answers in the same layout; hence e[l.size() + i] for the right.
    std::vector<float> both = inL;
    both.insert(both.end(), inR.begin(), inR.end());
    writeFloats(dir + "/input.f32", both);
    struct Case {
        float input, drive;
    };
    // The cases take the clip alone, the limiter alone, both at full drive, and a drive of 0.02,
    // just above the 0.01 at which the limiter is idle.
    for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, 0.7f}, Case{1.0f, 1.0f}, Case{0.0f, 0.02f}}) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " drive " << c.drive);
        auto unit = makeUnit(18);
        makeTransparent(*unit);
        unit->setParameter(SmokeAmp::kInput, c.input);
        unit->setParameter(SmokeAmp::kDrive, c.drive);
        unit->reset();
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r, 333);
        ASSERT_EQ(runCommand(script() + " input '" + dir + "/input.f32' " + std::to_string(c.input) + " " +
                             std::to_string(c.drive) + " '" + dir + "/out.f32'"),
                  0);
        const std::vector<float> e = readFloats(dir + "/out.f32");
        ASSERT_EQ(e.size(), 2 * l.size());
        for (size_t i = 0; i < l.size(); ++i) {
            // The tolerance is absolute up to a size of 1 and relative above it.
            ASSERT_NEAR(l[i], e[i], 2e-6f * std::max(1.0f, std::fabs(e[i]))) << i;
            ASSERT_NEAR(r[i], e[l.size() + i], 2e-6f * std::max(1.0f, std::fabs(e[l.size() + i]))) << i;
        }
        // Guards against an empty comparison: unit and script would also agree if the sweep never
        // reached the clip.
        if (c.input > 0.5f && c.drive == 0.0f) {
            EXPECT_GT(worstDifference(l, inL), 0.5f);  // the clip bent the loud side
        }
    }
}

// The tone stage (head off, input low, no drive) against scipy: in time
// (lfilter and the presence filter's equations) and as magnitude responses
// (freqz), at 44.1 and 96 kHz; flat bands run no section.
TEST_F(SmokeAmpTest, ToneStageMatchesScipyAtTwoRates)
{
    if (!haveReferenceTools())
        GTEST_SKIP() << "sox and python3 with numpy and scipy are needed";
    const std::string dir = makeTempDir("smoke-tone");
    struct Setting {
        int cabinet;
        float bass, middle, treble, presence, eq;
    };
    // Between them the settings cover each cabinet and none, flat and moved bands, both ends of
    // the presence, and moved bands with the equaliser off, which must then have no effect.
    const Setting settings[] = {
        {2, 0.8f, 0.3f, 0.6f, 0.7f, 1.0f},
        {1, 0.1f, 0.5f, 0.95f, 0.0f, 1.0f},
        {3, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f},
        {1, 0.9f, 0.9f, 0.9f, 0.5f, 0.0f},
        {0, 0.25f, 0.75f, 0.5f, 0.3f, 1.0f},
    };
    const std::vector<float> x = noiseOf(6000, 25, 0.5f);
    writeFloats(dir + "/x.f32", x);
    const int n = 8192;
    std::vector<double> freqs;
    // Steps of a factor 1.25 from 30 Hz give 30 frequencies, the last near 19.4 kHz.
    for (double f = 30.0; f < 20000.0; f *= 1.25)
        freqs.push_back(f);
    for (float rate : {44100.0f, 96000.0f})
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, cabinet " << s.cabinet << ", bands " << s.bass << " "
                                            << s.middle << " " << s.treble << ", presence " << s.presence
                                            << ", eq " << s.eq);
            auto unit = makeUnit(18);
            auto& amp = asSmoke(*unit);
            unit->setSampleRate(rate);
            makeTransparent(*unit);
            unit->setParameter(SmokeAmp::kCabinets, indexToParameterValue(s.cabinet));
            unit->setParameter(SmokeAmp::kBass, s.bass);
            unit->setParameter(SmokeAmp::kMiddle, s.middle);
            unit->setParameter(SmokeAmp::kTreble, s.treble);
            unit->setParameter(SmokeAmp::kPresence, s.presence);
            unit->setParameter(SmokeAmp::kEq, s.eq);
            EXPECT_EQ(amp.core.cabinetOn.load(), s.cabinet != 0);
            std::ostringstream settingArgs;
            // The order is fixed by the script's command line: rate, cabinet, three bands,
            // presence and the equaliser as 0 or 1.
            settingArgs << rate << " " << s.cabinet << " " << s.bass << " " << s.middle << " " << s.treble << " "
                        << s.presence << " " << int(s.eq);

            unit->reset();
            // Both channels get the same noise, so only the left is compared with scipy and the
            // right must equal it exactly.
            std::vector<float> l = x, r = x;
            runUnit(*unit, l, r);
            std::ostringstream freqArgs;
            for (double f : freqs)
                freqArgs << " " << f;
            // Receives what the script prints, the wanted magnitude for each frequency; the
            // filtered signal comes back through y.f32.
            std::string line;
            ASSERT_EQ(runCommand(script() + " tone " + settingArgs.str() + " '" + dir + "/x.f32' '" + dir +
                                     "/y.f32' " + std::to_string(n) + freqArgs.str(),
                                 &line),
                      0);
            const std::vector<float> e = readFloats(dir + "/y.f32");
            ASSERT_EQ(e.size(), x.size());
            // lfilter keeps its outputs in double where the unit rounds them
            // to float: the two part by rounding only.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(l[i], e[i], 1e-4f * std::max(1.0f, std::fabs(e[i]))) << i;
            EXPECT_EQ(l, r);
            // A band at 0 dB leaves its section untouched.
            const float bands[3] = {s.bass, s.middle, s.treble};
            for (int b = 0; b < 3; ++b) {
                // A section that ran on noise has nonzero state, so its state tells whether it was
                // used. It must have run only if the equaliser is on and the band is away from
                // 0.5.
                bool touched = false;
                for (double v : amp.core.sections[b].state[0])
                    touched = touched || v != 0.0;
                EXPECT_EQ(touched, s.eq > 0.5f && bands[b] != 0.5f) << "band " << b;
            }

            // The noise has filled the filter states; without this reset their decay would be
            // added to the impulse response.
            unit->reset();
            std::vector<float> h(n, 0.0f), hr(n, 0.0f);
            h[0] = hr[0] = 1.0f;
            runUnit(*unit, h, hr);
            const std::vector<double> want = rackkit::numbers(line);
            ASSERT_EQ(want.size(), freqs.size()) << line;
            for (size_t k = 0; k < freqs.size(); ++k) {
                if (freqs[k] >= rate / 2)
                    continue;
                // One bin of a Fourier transform, summed directly: the real part gathers h cos and
                // the imaginary part -h sin. Doing it by hand allows frequencies that are no
                // multiple of rate / n.
                double re = 0.0, im = 0.0;
                for (int i = 0; i < n; ++i) {
                    const double phase = 2.0 * M_PI * freqs[k] * i / rate;
                    re += h[i] * std::cos(phase);
                    im -= h[i] * std::sin(phase);
                }
                const double magnitude = std::hypot(re, im);
                // The unit's float feedback adds up to about 1e-3 below 50 Hz
                // (poles near 1); a misplaced section misses by percents.
                EXPECT_NEAR(magnitude, want[k], 2e-3 * std::max(1.0, want[k])) << freqs[k] << " Hz";
            }
        }
}

// The cabinet notch sits at 1600, 820 or 520 Hz with Q 1 at any rate.
TEST_F(SmokeAmpTest, CabinetNotchFrequencies)
{
    auto unit = makeUnit(18);
    auto& core = asSmoke(*unit).core;
    const double want[4] = {0.0, 1600.0, 820.0, 520.0};
    for (float rate : {44100.0f, 96000.0f})
        for (int c = 0; c < 4; ++c) {
            unit->setSampleRate(rate);
            unit->setParameter(SmokeAmp::kCabinets, indexToParameterValue(c));
            EXPECT_EQ(core.cabinetOn.load(), c != 0);
            // Cabinet 0 is off, so there is no notch to work out and want[0] is only a filler.
            if (c == 0)
                continue;
            const SmokeAmpCore::Section& s = core.sections[SmokeAmpCore::kCabinetSection];
            const double b0 = s.b0.load(), b1 = s.b1.load();
            // In a normalised notch b0 = 1 / (1 + alpha) and b1 = -2 cos(w) / (1 + alpha), so -b1
            // / (2 b0) is cos(w). For 1600 Hz at 44100 Hz w is about 0.228.
            const double w = std::acos(-b1 / (2.0 * b0));
            EXPECT_NEAR(w * rate / (2.0 * M_PI), want[c], 1e-6) << c;
            // Inverts b0 = 1 / (1 + alpha). As alpha = sin(w) / (2 Q), the next check solves for Q
            // and expects 1.
            const double alpha = 1.0 / b0 - 1.0;
            EXPECT_NEAR(std::sin(w) / (2.0 * alpha), 1.0, 1e-9) << c;
            EXPECT_DOUBLE_EQ(s.b2.load(), b0);
        }
}

// ---------------------------------------------------------------- master and process forms

TEST_F(SmokeAmpTest, MasterGainInBothProcessForms)
{
    const std::vector<float> inL = noiseOf(10000, 26, 0.5f), inR = noiseOf(10000, 27, 0.5f);
    // What the output buffers hold beforehand; the accumulating form must add to it and not
    // replace it.
    const std::vector<float> already = noiseOf(10000, 28, 0.25f);
    for (float master : {0.5f, 1.0f, 0.2f}) {
        SCOPED_TRACE(master);
        auto unit = makeUnit(18);
        auto& amp = asSmoke(*unit);
        makeTransparent(*unit);
        unit->setParameter(SmokeAmp::kMaster, master);
        std::vector<float> l = inL, r = inR;
        std::vector<float> outL(l.size()), outR(r.size());
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data(), outR.data()};
        amp.processWithMode(in, out, int(l.size()), 1);
        for (size_t i = 0; i < l.size(); ++i) {
            // Equality is exact, so the unit may apply the gain in one float multiplication only.
            // The three masters give factors 2, 1 and 0.4 when doubled, for 1.0, 0.5 and 0.2.
            ASSERT_EQ(outL[i], 2.0f * master * inL[i]) << i;
            ASSERT_EQ(outR[i], 2.0f * master * inR[i]) << i;
        }
        // Accumulating, in one call longer than the work buffers.
        std::vector<float> accL = already, accR = already;
        float* acc[2] = {accL.data(), accR.data()};
        // Reads the same l and r as the first form did, so that form must have left its input
        // buffers unchanged.
        amp.processAccumulating(in, acc, int(l.size()));
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(accL[i], already[i] + 2.0f * master * inL[i]) << i;
            ASSERT_EQ(accR[i], already[i] + 2.0f * master * inR[i]) << i;
        }
    }
    auto unit = makeUnit(18);
    makeTransparent(*unit);
    unit->setParameter(SmokeAmp::kMaster, 1.0f);
    std::vector<float> l(64, 0.25f), r(64, 0.25f);
    runUnit(*unit, l, r);
    // A factor of 2 is 20 log10(2) = 6.0206 dB.
    EXPECT_NEAR(20.0 * std::log10(l[10] / 0.25), 6.0206, 1e-3);
}

// With the convolution running and filters on, neither form allocates.
TEST_F(SmokeAmpTest, ProcessingDoesNotAllocate)
{
    if (!haveImpulseTools())
        GTEST_SKIP() << "python3 with numpy is needed";
    makeSmokeFolder();
    auto unit = makeUnit(18);
    auto& amp = asSmoke(*unit);
    unit->setParameter(SmokeAmp::kInput, 1.0f);
    unit->setParameter(SmokeAmp::kDrive, 0.4f);
    unit->setParameter(SmokeAmp::kBass, 0.7f);
    // The load must be finished before counting starts, so that the convolution really runs and
    // the loader's own work is over.
    ASSERT_TRUE(waitForLoad(amp.core.loader, "a_usa_on.wav"));
    std::vector<float> l = noiseOf(128, 1, 0.5f), r = l, accL(128, 0.0f), accR(128, 0.0f);
    float* io[2] = {l.data(), r.data()};
    float* acc[2] = {accL.data(), accR.data()};
    // One block before the counter exists lets any first-block set-up happen outside the count.
    unit->processChannels(io, io, 128);
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 40; ++block) {
        // The parameter changes lie inside the counted stretch, so recomputing filters and drive
        // must not allocate either. Drive runs from 0 to 0.39 and crosses the point where the
        // limiter starts; the cabinet goes through off and all three notches. Amplifier and
        // microphone stay put, since changing them would queue a load.
        unit->setParameter(SmokeAmp::kTreble, 0.02f * float(block));
        unit->setParameter(SmokeAmp::kDrive, 0.01f * float(block));
        unit->setParameter(SmokeAmp::kCabinets, indexToParameterValue(block % 4));
        unit->processChannels(io, io, 128);
        amp.processAccumulating(io, acc, 128);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
