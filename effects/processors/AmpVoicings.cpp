// The eight voicings of the valve amplifier model: component values of the
// stages, tone stacks, volume networks and presence controls.
#include "AmpModelProcessor.h"
#include "AmpSections.h"
#include "ToneStack.h"

#include <cmath>

namespace {

// Stays within 0.01..0.99, so neither part of a pot split with it reaches zero resistance.
double linearTaper(double x) { return 0.98 * x + 0.01; }
// Decibels to an amplitude ratio: 6 dB gives 2.0.
float presenceShelf(double dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

// The passive three-knob network: treble pot split into its upper and lower
// parts, slope resistor, bass and middle resistances, load.
void toneStack(Biquad& quadratic, FirstOrder& linear, double designValue, double trebleUpper, double c1,
               double slope, double trebleLower, double c2, double bassR, double c3, double midR, double load)
{
    designToneStack(quadratic, linear, static_cast<float>(designValue), static_cast<float>(trebleUpper),
                    static_cast<float>(c1), static_cast<float>(slope), static_cast<float>(trebleLower),
                    static_cast<float>(c2), static_cast<float>(bassR), static_cast<float>(c3),
                    static_cast<float>(midR), static_cast<float>(load));
}

// The presence cut of the two-channel class-A voicings: r the pot's part, R,
// K and N of the network around it.
void cutControl(FirstOrder& section, double r, double R, double K, double N)
{
    // N is R + 440000 and K is R x 440000, so the three must change together. The gain at low
    // frequencies is 440000 / N whatever the pot does; a smaller r lowers the gain at high
    // frequencies, down to a plain low-pass at r = 0.
    const double s = (r * R + 440000.0 * r + K) * 4.7e-9;
    setBilinearFirstOrder(section, 440000.0 * r * 4.7e-9, 440000.0, s, N);
}

// This overload and the next let the voicings read a plain or a loaded network in the same way.
void plateVoltages(const TriodeNetwork& n, float& low, float& operating, float& high)
{
    n.getPlateVoltages(low, operating, high);
}

void plateVoltages(const LoadedTriodeNetwork& n, float& low, float& operating, float& high)
{
    n.getPlateVoltages(low, operating, high);
}

// Types 30 and 34: the tone stack between the stages, a volume network before
// them.
class StackedAmpModel : public AmpModelProcessor {
public:
    // The flag selects type 34; without it the model is type 30.
    explicit StackedAmpModel(bool rockStack) : rock(rockStack) {}

    void initVoicing() override
    {
        // The common part has to come first: it flattens the records and sets the gain targets to
        // 1, so it would wipe out whatever was set before it.
        AmpModelProcessor::initVoicing();
        powerGain.target = rock ? 3.5f : 4.5f;
        TriodeNetwork a;
        a.setComponents(1640.0f, 100000.0f, 2.5e-4f, 325.0f);
        // Kept as a member because updateVolume() designs a filter from it on later volume
        // changes; the other network is needed here for its gain alone.
        second.setComponents(820.0f, 100000.0f, -1.0f, 325.0f);
        voicingGain = rock ? a.gain * a.gain : 0.7f * a.gain * a.gain;
        float l, o, h;
        plateVoltages(second, l, o, h);
        voiceStage(stage1, l, o, h, 270000.0f, rock ? second.gain : a.gain, 2.2e-7f, 100000.0f);
        interStageGain.target = rock ? 0.8f : 0.6f;
        // This table spans a fixed symmetric range instead of a network's plate voltages.
        voiceStage(stage2, -9.0f, 0.0f, 9.0f, rock ? 27000.0f : 270000.0f, 1.0f, 2.2e-7f, 100000.0f);
        powerDrive.target = rock ? 0.05555556f : 0.08333334f;
        firsts[10].setHighpass(40.0f);
    }
    void updateDrive() override { applyCommonDrive(); }
    void updateToneStack() override
    {
        // The stack lands in biquad 4 and record 6, so it runs between the stages at their rate
        // and replaces the common 15 Hz high-pass in record 6. The middle pot is split in two: at
        // mid 0.5, 12500 ohms join the bass resistance and 12625 form the middle one, which never
        // falls below 250.
        toneStack(biquads[4], firsts[6], 1000.0, (1.0 - high) * 250000.0, 250e-12, 56000.0, high * 250000.0, 20e-9,
                  (1.0 - mid) * 25000.0 + audioTaper(70.0, bass) * 1e6, 20e-9, (0.99 * mid + 0.01) * 25000.0, 1e6);
    }
    void updateVolume() override
    {
        // v and u are the lower and upper parts of a 1 megohm pot, and vp is v in parallel with
        // 800 kilohms. At volume 0.8, v is about 636k, u 364k and vp 354k. The taper keeps v and u
        // above zero, so the divisions here are defined.
        const double v = audioTaper(6.0, volume) * 1e6;
        const double u = 1e6 - v;
        const double vp = v * 800000.0 / (v + 800000.0);
        // Coefficients run from the s squared term down. The zero constant term blocks DC, and at
        // high frequencies the gain tends to vp / (70000 + vp), independent of u, because the
        // 1e-10 F capacitor bridges the upper part.
        biquads[3].setAnalog(static_cast<float>(u * vp * 1e-10 * 2e-8), static_cast<float>(vp * 2e-8), 0.0f,
                             static_cast<float>(u * (70000.0 + vp) * 1e-10 * 2e-8),
                             static_cast<float>(2e-8 * u + (70000.0 + vp) * 2e-8 + 1e-10 * u), 1.0f);
        inputGain.target = voicingGain * 0.5f;
        // The resistance is the pot's two parts in parallel plus the 270 kilohm grid resistor,
        // about 449k at volume 0.8, so the roll-off shifts with the volume knob.
        second.designMillerFilter(firsts[9], static_cast<float>(u * vp / (u + vp) + 270000.0));
    }
    void updatePresence() override { firsts[11].setHighShelf(2000.0f, presenceShelf(presence * (rock ? 6.0 : 5.5))); }

private:
    bool rock;
    TriodeNetwork second;
};

// Type 31: tone stack at the input, bright switch on the volume pot.
class TwinAmpModel : public AmpModelProcessor {
public:
    void initVoicing() override
    {
        AmpModelProcessor::initVoicing();
        powerGain.target = 3.0f;
        TriodeNetwork a;
        a.setComponents(1500.0f, 100000.0f, 2.5e-5f, 410.0f);
        second.setComponents(1640.0f, 100000.0f, 2.5e-5f, 410.0f);
        // updateVolume() reads this and the second network, which is why a set-up runs
        // initVoicing() before that hook.
        voicingGain = a.gain * second.gain;
        float l, o, h;
        plateVoltages(second, l, o, h);
        voiceStage(stage1, l, o, h, 0.0f, second.gain, 4.7e-8f, 220000.0f);
        interStageGain.target = 0.53f;
        voiceStage(stage2, -5.5f, 0.0f, 5.5f, 27000.0f, 1.0f, 2.2e-7f, 100000.0f);
        firsts[6].setHighpass(72.0f);
        powerDrive.target = 0.06666667f;
        firsts[10].setHighpass(22.0f);
    }
    void updateDrive() override { applyCommonDrive(); }
    void updateToneStack() override
    {
        const double t = audioTaper(15.0, high) * 250000.0;
        // Biquad 2 and record 3 sit ahead of the first stage, so this stack shapes what the stage
        // distorts and runs at the plain sample rate.
        toneStack(biquads[2], firsts[3], 52000.0, 250000.0 - t, 250e-12, 100000.0, t, 100e-9,
                  audioTaper(15.0, bass) * 250000.0, 47e-9, linearTaper(mid) * 10000.0, 1e6);
    }
    void updateVolume() override
    {
        // The level of the volume pot is carried here, on the audio taper, because the filter
        // below has unity gain at low frequencies.
        inputGain.target = static_cast<float>(audioTaper(6.0, volume) * 0.8 * voicingGain);
        // The bright switch is Mode1: a setting other than 0 uses ten times the capacitance.
        const double cb = mode1 != 0 ? 120e-12 : 12e-12;
        const double p = linearTaper(volume) * 1e6;
        const double d = 1e6 - p;
        // The gain rises from 1 at low frequencies to 1e6 / p at high ones. At volume 0.5, p is
        // 500k, so the lift is a factor of 2, and it fades as the volume is turned up.
        firsts[4].setAnalog(static_cast<float>(d * cb * 1e6), 1e6f, static_cast<float>(p * d * cb), 1e6f);
        second.designMillerFilter(firsts[9], static_cast<float>(0.8 * d * p / (d + p)));
    }
    // Runs from -2 dB to +5.5 dB and is flat near presence 0.27.
    void updatePresence() override { firsts[11].setHighShelf(2000.0f, presenceShelf(7.5 * presence - 2.0)); }
    // The bright capacitor is part of the volume network, so a mode change has to redesign that.
    void updateModes() override { updateVolume(); }

private:
    TriodeNetwork second;
};

// Types 32 and 33: the two channels of a class-A amplifier with a presence cut.
class ClassAAmpModel : public AmpModelProcessor {
public:
    explicit ClassAAmpModel(bool secondChannel) : channelB(secondChannel) {}

    void initVoicing() override
    {
        AmpModelProcessor::initVoicing();
        powerGain.target = channelB ? 3.5f : 4.0f;
        TriodeNetwork a;
        a.setComponents(3000.0f, 220000.0f, 2.5e-5f, 290.0f);
        float l, o, h;
        // The channels place their volume differently. The first fixes its input gain here and
        // turns the volume between the stages; the second keeps unity between them and has its
        // volume network ahead of the first stage.
        if (channelB) {
            TriodeNetwork b;
            b.setComponents(1500.0f, 100000.0f, -1.0f, 310.0f);
            voicingGain = a.gain * b.gain;
            plateVoltages(b, l, o, h);
            voiceStage(stage1, l, o, h, 0.0f, b.gain, 2.2e-7f, 100000.0f);
            interStageGain.target = 1.0f;
        } else {
            voicingGain = a.gain * 0.67f;
            inputGain.target = voicingGain;
            plateVoltages(a, l, o, h);
            voiceStage(stage1, l, o, h, 0.0f, a.gain, 4.7e-8f, 500000.0f);
        }
        firsts[7].setAnalog(116.325f, 3525000.0f, 32.01f, 4270000.0f);
        voiceStage(stage2, -1.1f, 0.0f, 1.1f, 27000.0f, 1.0f, 2.2e-7f, 100000.0f);
        firsts[10].setHighpass(40.0f);
        powerDrive.target = channelB ? 0.3333333f : 0.2777778f;
    }
    void updateDrive() override { applyCommonDrive(); }
    void updateToneStack() override
    {
        // The first channel has no tone stack: its records stay flat, and Bass, Mid and High
        // change nothing in its sound.
        if (!channelB)
            return;
        const double t = audioTaper(15.0, high) * 1e6;
        const double b = audioTaper(15.0, bass) * 1e6;
        toneStack(biquads[4], firsts[8], 1000.0, 1e6 - t, 50e-12, 100000.0, t, 22e-9, b, 22e-9,
                  b * 10000.0 / (10000.0 + b), 470000.0);
        // The stack has no middle knob of its own here, its middle resistance following the bass
        // pot, so Mid drives a separate peak at 800 Hz, from -8 to +8 with zero at 0.5.
        biquads[2].setPeak(16.0f * mid - 8.0f, 800.0f, 1.5f);
    }
    void updateVolume() override
    {
        if (!channelB) {
            firsts[4].setHighpass(7.205054f);
            // Turning the volume after the first stage changes how hard the second is driven and
            // leaves the first one's distortion alone.
            interStageGain.target = static_cast<float>(audioTaper(6.0, volume));
            return;
        }
        firsts[4].setHighpass(720.50543f);
        inputGain.target = voicingGain * 0.67f;
        const double p = audioTaper(6.0, volume) * 470000.0;
        const double b = 470000.0 - p;
        // Unlike the bright network of type 31, this filter carries the volume level itself: its
        // gain at low frequencies is p / 522000, since p and b add up to 470000. At volume 0.8
        // that is about 0.57, which is why the input gain above does not depend on the knob.
        biquads[3].setFromQuadratics(0.0f, static_cast<float>(b * p * 1e-10), static_cast<float>(p),
                                     static_cast<float>(p * b * 52000.0 * 1e-10 * 5.2e-11),
                                     static_cast<float>(b * p * 1e-10 + 52000.0 * p * 5.2e-11 +
                                                        52000.0 * b * 1e-10 + b * p * 5.2e-11),
                                     static_cast<float>(b + 52000.0 + p));
    }
    void updatePresence() override
    {
        // The knob works in opposite directions on the two channels: r grows with presence on the
        // second, which opens the treble, and shrinks on the first, which cuts it. The cube gives
        // fine control at the small end: 0.5 yields r = 31250 on either.
        if (channelB)
            cutControl(firsts[9], 250000.0 * std::pow(presence, 3.0), 150000.0, 6.6e10, 590000.0);
        else
            cutControl(firsts[9], 250000.0 * std::pow(1.0 - presence, 3.0), 50000.0, 2.2e10, 490000.0);
    }

private:
    bool channelB;
};

// Type 35: three stages' worth of networks, its own drive filter.
class BoutiqueAmpModel : public AmpModelProcessor {
public:
    void initVoicing() override
    {
        AmpModelProcessor::initVoicing();
        powerGain.target = 1.5f;
        TriodeNetwork a;
        a.setComponents(3300.0f, 220000.0f, 5e-6f, 303.0f);
        // The first network has no stage of its own. It contributes its gain and two filters ahead
        // of stage 1, while the other two networks supply the stage tables.
        a.designCathodeFilter(firsts[1]);
        a.designMillerFilter(firsts[5], 22000.0f);
        voicingGain = a.gain * 30.902954f;
        firsts[0].setHighpass(157.0f);
        TriodeNetwork b;
        b.setComponents(2200.0f, 150000.0f, 1e-6f, 303.0f);
        float l, o, h;
        plateVoltages(b, l, o, h);
        voiceStage(stage1, l, o, h, 220000.0f, b.gain, 4.7e-8f, 1e6f);
        interStageGain.target = 1.0f;
        TriodeNetwork third;
        third.setComponents(2700.0f, 180000.0f, 5e-6f, 306.0f);
        plateVoltages(third, l, o, h);
        voiceStage(stage2, l, o, h, 68000.0f, third.gain, 2.2e-8f, 1e6f);
    }
    // The drive knob moves a low-pass instead of the emphasis shelves, which
    // stay flat.
    void updateDrive() override
    {
        firsts[2].setLowpass(drive < 0.5f ? 10000.0f - 13600.0f * drive : 4200.0f + 9000.0f * (drive - 0.5f));
        // driveBoost stays 1 in this voicing because applyCommonDrive() is never called, so the
        // knob's level has to come from the input gain.
        inputGain.target = static_cast<float>(audioTaper(15.0, drive) * voicingGain);
    }
    void updateToneStack() override
    {
        const double t = audioTaper(6.0, high) * 250000.0;
        // Mode1 has three settings: 0 uses the small treble capacitor with the shelf cut below, 1
        // the same capacitor without the cut, and 2 the larger capacitor without it. Setting the
        // biquad flat is needed to remove the shelf when leaving 0.
        toneStack(biquads[3], firsts[4], 32000.0, 250000.0 - t, mode1 == 2 ? 1e-9 : 333e-12, 150000.0, t, 100e-9,
                  audioTaper(15.0, bass) * 250000.0, 47e-9, linearTaper(mid) * 25000.0, 1e6);
        if (mode1 == 0)
            biquads[2].setHighShelf(-7.0f, 2000.0f, 1.8f, 1.8f);
        else
            biquads[2].setFlat();
    }
    void updateVolume() override
    {
        const double taper = audioTaper(15.0, volume);
        // The volume level goes to the power stage through this drive. The section below barely
        // changes the low frequencies, where its gain is fixed at 1e6 / 1032000 = 0.97, and lifts
        // the highs by 1e6 / (32000 + p), about 4.1 at volume 0.5.
        powerDrive.target = static_cast<float>(taper * 0.02);
        const double p = taper * 1e6;
        const double b = 1e6 - p;
        const double k = (32000.0 + p) * 4.7e-11 * b;
        setBilinearFirstOrder(firsts[8], b * 1e6 * 4.7e-11, 1e6, k, p + b + 32000.0);
    }
    void updatePresence() override { firsts[11].setHighShelf(1400.0f, presenceShelf(5.5 * presence)); }
    void updateModes() override { updateToneStack(); }
};

// Types 36 and 37: the two channels of a loaded-stage amplifier.
class LoadedStageAmpModel : public AmpModelProcessor {
public:
    explicit LoadedStageAmpModel(bool secondChannel) : channelB(secondChannel) {}

    void initVoicing() override
    {
        AmpModelProcessor::initVoicing();
        powerGain.target = 1.0f;
        // Assigned afresh before the multiplications below, so that repeated set-ups do not
        // compound the gain.
        voicingGain = 79.43282f;
        firsts[0].setHighpass(channelB ? 340.0f : 16.0f);
        firsts[5].setLowpass(channelB ? 12000.0f : 13000.0f);
        // The second channel runs through one more network, taking its gain and cathode filter;
        // the first uses a fixed gain in its place and leaves record 1 flat.
        if (channelB) {
            LoadedTriodeNetwork n;
            n.setComponents(1600.0f, 100000.0f, 2.9e-8f, 410.0f, 100000.0f);
            voicingGain *= n.gain;
            n.designCathodeFilter(firsts[1]);
        } else {
            voicingGain *= 15.848933f;
        }
        voiceStage(stage1, 36.0f, 120.0f, 155.0f, 0.0f, 10.0f, 1e-7f, 100000.0f);
        LoadedTriodeNetwork s2;
        s2.setComponents(1500.0f, 100000.0f, -1.0f, 410.0f, 100000.0f);
        // Stored for updateVolume(), which applies this gain between the stages, ahead of the
        // stage it belongs to.
        stage2Gain = s2.gain;
        float l, o, h;
        plateVoltages(s2, l, o, h);
        voiceStage(stage2, l, o, h, 0.0f, s2.gain, 4.7e-8f, 100000.0f);
        powerDrive.target = 0.01f;
    }
    void updateDrive() override
    {
        applyCommonDrive();
        // The knob acts twice: applyCommonDrive() raises the boost and the shelves, and the input
        // gain follows the pot. The factor 470 / 510 is a fixed divider of 0.92.
        inputGain.target = static_cast<float>(audioTaper(15.0, drive) * voicingGain * 470.0 / 510.0);
    }
    void updateVolume() override
    {
        interStageGain.target = static_cast<float>(audioTaper(15.0, volume) * stage2Gain * 470.0 / 510.0);
    }
    void updateToneStack() override
    {
        const double t = linearTaper(high) * 220000.0;
        // As in types 30 and 34, the unused part of the middle pot is added to the bass
        // resistance; at mid 0.5 each half is 23500 ohms.
        toneStack(biquads[4], firsts[8], 40000.0, 220000.0 - t, 470e-12, 100000.0, t, 47e-9,
                  (1.0 - linearTaper(mid)) * 47000.0 + audioTaper(30.0, bass) * 1e6, 47e-9,
                  linearTaper(mid) * 47000.0, 240000.0);
    }
    void updatePresence() override { firsts[11].setHighShelf(1800.0f, presenceShelf(5.5 * presence)); }

private:
    bool channelB;
    float stage2Gain = 1.0f;
};

} // namespace

std::unique_ptr<AmpModelProcessor> createAmpModelProcessor(int type)
{
    std::unique_ptr<AmpModelProcessor> p;
    // Paired types share a class, and the flag picks the variant; note that 34 pairs with 30.
    switch (type) {
    case 30: p.reset(new StackedAmpModel(false)); break;
    case 31: p.reset(new TwinAmpModel()); break;
    case 32: p.reset(new ClassAAmpModel(false)); break;
    case 33: p.reset(new ClassAAmpModel(true)); break;
    case 34: p.reset(new StackedAmpModel(true)); break;
    case 35: p.reset(new BoutiqueAmpModel()); break;
    case 36: p.reset(new LoadedStageAmpModel(false)); break;
    case 37: p.reset(new LoadedStageAmpModel(true)); break;
    default: return nullptr;
    }
    // The constructor's set-up ran the neutral voicing; whatever format the
    // owner's first set-up asks for, it applies this voicing.
    p->sampleRate = 1.0f;
    // The rate of 1 matches no real format, so the owner's first setup() passes the early return
    // and reaches the derived hooks. Until then the object holds the neutral voicing.
    return p;
}
