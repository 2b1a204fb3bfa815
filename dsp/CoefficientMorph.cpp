/*
 * Moves a first-order or biquad section from one coefficient set to another by turning zeros,
 * poles and gain into a start value and a log ratio, so that a position x costs one exp for each.
 * prepare derives these from the end sets, and it runs lazily when needsPrepare is set, so code
 * that edits an end must raise that flag. When both biquad ends have only real roots, they are
 * factored into two first-order morphs read through computeAt; otherwise root radius and DC value
 * are blended. Results go to the targets first, then to the listeners.
 */
#include "CoefficientMorph.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The bilinear-domain angle of a zero or pole value v: tan(angle) is the
// analog corner over 2 fs for a bilinear design.
double morphWarp(double v, double limit)
{
    // Keeps v off 1, where the division fails, and off -1, where the angle is 0 and a log ratio
    // built on it is not finite.
    const double clamped = std::clamp(v, -limit, limit);
    return std::atan((1.0 + clamped) / (1.0 - clamped));
}

// v from an angle: (tan - 1) / (tan + 1).
double morphUnwarp(double angle)
{
    // Inverts morphWarp inside its limit: angle pi/4 has tan 1 and gives v = 0, a root at z = 0.
    const double t = std::tan(angle);
    return (t - 1.0) / (t + 1.0);
}

double morphRatio(double b, double a)
{
    return a != 0.0 ? b / a : 0.0;
}

// log(b / a), or 0 where that has no real value (a sign change or a zero),
// so that the blend then keeps a's value until the end set itself is reached.
double morphLogRatio(double b, double a)
{
    const double r = morphRatio(b, a);
    return r > 0.0 && std::isfinite(r) ? std::log(r) : 0.0;
}

float morphFlush(double v)
{
    return std::fabs(v) < 1e-7 ? 0.0f : static_cast<float>(v);
}

void morphPassThrough(FirstOrder& f)
{
    f.x1 = f.y1 = 0.0f;
    f.b0 = 1.0f;
    f.b1 = 0.0f;
    f.a1 = 0.0f;
}

void morphPassThrough(Biquad& b)
{
    b.x1 = b.x2 = b.y1 = b.y2 = 0.0f;
    b.b0 = 1.0f;
    b.b1 = b.b2 = b.a1 = b.a2 = 0.0f;
}

} // namespace

FirstOrderMorph::FirstOrderMorph()
{
    morphPassThrough(endA);
    morphPassThrough(endB);
    prepare();
    // Stays raised although prepare has run, so the first computeAt derives the values again from
    // what the owner has put in the ends by then.
    needsPrepare = 1;
}

// The pointers are kept, not owned. Null ones are skipped; the others must stay valid as long as
// setPosition is called.
void FirstOrderMorph::setTargets(FirstOrder* first, FirstOrder* second, int32_t tag,
                                 MorphListener* firstL, MorphListener* secondL)
{
    firstTarget = first;
    secondTarget = second;
    listenerTag = tag;
    firstListener = firstL;
    secondListener = secondL;
}

void FirstOrderMorph::prepare()
{
    // Roots are held negated: b0 + b1/z has its zero at -b1/b0, so v is b1/b0, and the pole at a1
    // gives v = -a1.
    const double b0A = endA.b0, b1A = endA.b1, a1A = endA.a1;
    const double b0B = endB.b0, b1B = endB.b1, a1B = endB.a1;
    double zA, zB, pA, pB, gA, gB;
    if (a1A != 0.0) {
        zA = morphRatio(b1A, b0A);
        pA = -a1A;
        gA = b0A;
        if (a1B != 0.0) {
            zB = morphRatio(b1B, b0B);
            pB = -a1B;
            gB = b0B;
        } else {
            // B flat: its zero and pole sit on A's pole and cancel.
            zB = pB = pA;
            gB = 1.0;
        }
    } else {
        // A flat: its zero and pole both take B's pole, which then stands still while zero and
        // gain move towards B. With both a1 at 0 the pole stays at 0.
        zA = pA = pB = -a1B;
        gA = 1.0;
        zB = morphRatio(b1B, b0B);
        gB = b0B;
    }
    // With this limit the angles lie strictly between 0 and pi/2, so the ratios below are positive
    // and their logs finite.
    const double limit = 0.997;
    zeroAngleA = morphWarp(zA, limit);
    zeroAngleLogRatio = std::log(morphWarp(zB, limit) / zeroAngleA);
    poleAngleA = morphWarp(pA, limit);
    poleAngleLogRatio = std::log(morphWarp(pB, limit) / poleAngleA);
    gainA = gA;
    gainLogRatio = morphLogRatio(gB, gA);
}

void FirstOrderMorph::computeAt(float x, float out[3])
{
    if (needsPrepare) {
        prepare();
        needsPrepare = 0;
    }
    if (x == 0.0f || x == 1.0f) {
        // The ends are returned as designed, since the clamped blend could miss them slightly. A
        // gain that changes sign also switches over here.
        const FirstOrder& end = x == 0.0f ? endA : endB;
        out[0] = end.b0;
        out[1] = end.b1;
        out[2] = end.a1;
        return;
    }
    // Geometric blend: a gain going from 1 to 4 passes 2 at x = 0.5.
    const double b0 = gainA * std::exp(x * gainLogRatio);
    // The clamp moves a zero at z = 1 to 0.997, which would let some DC through, hence the
    // override below.
    double b1 = b0 * morphUnwarp(zeroAngleA * std::exp(x * zeroAngleLogRatio));
    // Two high-pass ends keep their zero exactly at z = 1.
    if (endA.b0 == -endA.b1 && endB.b0 == -endB.b1)
        b1 = -b0;
    const double a1 = -morphUnwarp(poleAngleA * std::exp(x * poleAngleLogRatio));
    out[0] = morphFlush(b0);
    out[1] = morphFlush(b1);
    out[2] = morphFlush(a1);
}

void FirstOrderMorph::setPosition(float x)
{
    float set[3];
    computeAt(x, set);
    // Only coefficients are written; x1 and y1 of a target stay, so a running section carries on
    // from its history.
    for (FirstOrder* target : {firstTarget, secondTarget}) {
        if (target != nullptr) {
            target->b0 = set[0];
            target->b1 = set[1];
            target->a1 = set[2];
        }
    }
    // set is a local array, so a listener that needs the values later has to copy them.
    for (MorphListener* listener : {firstListener, secondListener})
        if (listener != nullptr)
            listener->firstOrderChanged(listenerTag, set);
}

BiquadMorph::BiquadMorph()
{
    morphPassThrough(endA);
    morphPassThrough(endB);
    prepare();
    needsPrepare = 0;
}

void BiquadMorph::setTargets(Biquad* first, Biquad* second, int32_t tag,
                             MorphListener* firstL, MorphListener* secondL)
{
    firstTarget = first;
    secondTarget = second;
    listenerTag = tag;
    firstListener = firstL;
    secondListener = secondL;
}

void BiquadMorph::prepare()
{
    // dz and dp are the discriminants of z^2 + n1 z + n2 and z^2 - a1 z - a2; a negative one means
    // a complex pair. A single complex pair in either end rules out the split, because both ends
    // must share one representation.
    const Biquad* ends[2] = {&endA, &endB};
    double dz[2], dp[2];
    for (int e = 0; e < 2; ++e) {
        const double n1 = morphRatio(ends[e]->b1, ends[e]->b0);
        const double n2 = morphRatio(ends[e]->b2, ends[e]->b0);
        dz[e] = n1 * n1 - 4.0 * n2;
        dp[e] = static_cast<double>(ends[e]->a1) * ends[e]->a1 + 4.0 * ends[e]->a2;
    }
    if (dz[0] >= 0.0 && dz[1] >= 0.0 && dp[0] >= 0.0 && dp[1] >= 0.0) {
        split = 1;
        FirstOrder* halves[2][2] = {{&firstHalf.endA, &firstHalf.endB},
                                    {&secondHalf.endA, &secondHalf.endB}};
        for (int e = 0; e < 2; ++e) {
            const double b0 = ends[e]->b0;
            const double n1 = morphRatio(ends[e]->b1, ends[e]->b0);
            const double a1 = ends[e]->a1;
            const double rz = std::sqrt(dz[e]);
            const double rp = std::sqrt(dp[e]);
            // The first half takes the smaller zero and pole, the second the larger, in both ends
            // alike, so each root travels to its counterpart. A numerator 1, -1.5, 0.5 has dz =
            // 0.25 and gives b1 = -0.5 here and -1 in the other half.
            FirstOrder& f = *halves[0][e];
            f.b0 = static_cast<float>(b0);
            f.b1 = static_cast<float>(b0 * (n1 + rz) / 2.0);
            f.a1 = static_cast<float>((a1 - rp) / 2.0);
            FirstOrder& g = *halves[1][e];
            // The gain sits in the first half alone; the product would otherwise count it twice.
            g.b0 = 1.0f;
            g.b1 = static_cast<float>((n1 - rz) / 2.0);
            g.a1 = static_cast<float>((a1 + rp) / 2.0);
        }
        firstHalf.needsPrepare = 1;
        secondHalf.needsPrepare = 1;
        return;
    }
    split = 0;
    const double limit = 0.999;
    // Each root pair is described by a signed radius and by its polynomial at z = 1 over 4: a
    // numerator 1, 2, 1 gives radius 1 (before the limit) and DC value 1.
    double zeroAngle[2], zeroDc[2], poleAngle[2], poleDc[2];
    for (int e = 0; e < 2; ++e) {
        const double n1 = morphRatio(ends[e]->b1, ends[e]->b0);
        const double n2 = morphRatio(ends[e]->b2, ends[e]->b0);
        const double zv = n2 >= 0.0 ? std::sqrt(n2) : -std::sqrt(-n2);
        zeroAngle[e] = morphWarp(zv, limit);
        // A zero at z = 1 makes the sum 0; the floor keeps the log ratio finite.
        zeroDc[e] = std::max(1e-5, (1.0 + n1 + n2) / 4.0);
        const double a2 = ends[e]->a2;
        // The sign test is reversed against the zeros because a2 is minus the product of the
        // poles.
        const double pv = a2 <= 0.0 ? std::sqrt(-a2) : -std::sqrt(a2);
        poleAngle[e] = morphWarp(pv, limit);
        poleDc[e] = std::max(1e-5, (1.0 - ends[e]->a1 - a2) / 4.0);
    }
    zeroAngleA = static_cast<float>(zeroAngle[0]);
    zeroAngleLogRatio = static_cast<float>(std::log(zeroAngle[1] / zeroAngle[0]));
    zeroDcA = static_cast<float>(zeroDc[0]);
    zeroDcLogRatio = static_cast<float>(std::log(zeroDc[1] / zeroDc[0]));
    poleAngleA = static_cast<float>(poleAngle[0]);
    poleAngleLogRatio = static_cast<float>(std::log(poleAngle[1] / poleAngle[0]));
    poleDcA = static_cast<float>(poleDc[0]);
    poleDcLogRatio = static_cast<float>(std::log(poleDc[1] / poleDc[0]));
    gainA = endA.b0;
    gainLogRatio = static_cast<float>(morphLogRatio(endB.b0, endA.b0));
}

void BiquadMorph::setPosition(float x)
{
    if (needsPrepare) {
        prepare();
        needsPrepare = 0;
    }
    double b0, b1, b2, a1, a2;
    if (split) {
        float p[3], q[3];
        // The halves have no targets or listeners of their own, so they are only computed and
        // their product is published.
        firstHalf.computeAt(x, p);
        secondHalf.computeAt(x, q);
        b0 = static_cast<double>(p[0]) * q[0];
        b1 = static_cast<double>(p[0]) * q[1] + static_cast<double>(p[1]) * q[0];
        b2 = static_cast<double>(p[1]) * q[1];
        a1 = static_cast<double>(p[2]) + q[2];
        a2 = -static_cast<double>(p[2]) * q[2];
    } else if (x == 0.0f || x == 1.0f) {
        // Copied unblended, because the radius limit and the DC floor can shift the values.
        const Biquad& end = x == 0.0f ? endA : endB;
        b0 = end.b0;
        b1 = end.b1;
        b2 = end.b2;
        a1 = end.a1;
        a2 = end.a2;
    } else {
        const double g = gainA * std::exp(x * static_cast<double>(gainLogRatio));
        const double r = morphUnwarp(zeroAngleA * std::exp(x * static_cast<double>(zeroAngleLogRatio)));
        // Undoes the mapping of prepare: b2 comes from the radius first, then b1 is chosen so that
        // the numerator at z = 1 equals 4 dcz g.
        b2 = (r >= 0.0 ? g : -g) * r * r;
        const double dcz = zeroDcA * std::exp(x * static_cast<double>(zeroDcLogRatio));
        b1 = (4.0 * dcz - 1.0) * g - b2;
        const double rp = morphUnwarp(poleAngleA * std::exp(x * static_cast<double>(poleAngleLogRatio)));
        a2 = rp >= 0.0 ? -rp * rp : rp * rp;
        const double dcp = poleDcA * std::exp(x * static_cast<double>(poleDcLogRatio));
        // Solves 1 - a1 - a2 = 4 dcp, so a2 has to be known by now.
        a1 = -(4.0 * dcp - 1.0) - a2;
        b0 = g;
    }
    const float set[5] = {morphFlush(b0), morphFlush(b1), morphFlush(b2), morphFlush(a1), morphFlush(a2)};
    for (Biquad* target : {firstTarget, secondTarget}) {
        if (target != nullptr) {
            target->b0 = set[0];
            target->b1 = set[1];
            target->b2 = set[2];
            target->a1 = set[3];
            target->a2 = set[4];
        }
    }
    for (MorphListener* listener : {firstListener, secondListener})
        if (listener != nullptr)
            listener->biquadChanged(listenerTag, set);
}
