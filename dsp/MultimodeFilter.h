#pragma once
#include "FilterKernel.h"

#include <cstdint>

template <class Pack>
struct CellConstants;
template <class Pack>
struct CellState;

// The kernel of the synth filter: one nonlinear state-variable cell design in
// four lanes (lane = 2 x cell + channel; cell A and cell B of the left and the
// right channel), arranged by model:
//   0 "LP 24", 1 "BP 24", 2 "HP 24": cell A into cell B (cascade);
//   3 "LP/LP", 4 "BP/BP", 5 "HP/HP", 6 "LP/BP", 7 "LP/HP", 8 "BP/HP",
//   13 BP/LP, 14 HP/LP, 15 HP/BP: both cells on the input, summed;
//   10, 11, 12: cell A alone (low, band, high), doubled; 9 and others: nothing.
// Every input sample runs the cells twice; cutoff and damping glide linearly
// over each 64-sample block towards the block's table entries. The four lanes
// run as one single-precision vector; processScalar is the lane-by-lane
// reference and gives the same bits.
class MultimodeFilter : public FilterKernel {
public:
    static constexpr int kBlock = 64;

    MultimodeFilter();

    void requestReset(int level) override { pendingReset = level + 1; }
    void process(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount,
                 int model) override;
    void processScalar(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount,
                       int model);

    // Per lane: band integrator, low integrator, band tap, high-pass excess,
    // cutoff and damping coefficients.
    alignas(16) float bandIntegrator[4];
    alignas(16) float lowIntegrator[4];
    alignas(16) float band[4];
    alignas(16) float excess[4];
    alignas(16) float cutoff[4];
    alignas(16) float damping[4];
    int32_t pendingReset = 2;

private:
    template <class Pack>
    void run(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount, int model);
    template <class Pack>
    void runBlock(const float* targets, int activeLanes);
    template <class Pack>
    void runCascade(const float* const in[2], float* const out[2], const uint32_t* const words[2], bool left,
                    bool right, int blockCount);
    template <class Pack>
    CellConstants<Pack> cellConstants() const;
    template <class Pack>
    CellState<Pack> loadCells() const;
    template <class Pack>
    void storeCells(const CellState<Pack>& s);
    void applyPendingReset(int model);

    // Interleaved per sample: the four lane inputs, then the four lane outputs
    // (the sum of the chosen tap over the two sub-steps).
    alignas(16) float laneInput[kBlock * 4];
    alignas(16) float laneOutput[kBlock * 4];
    // Per-lane constants of the current model: tap weights and limits.
    alignas(16) float tapLow[4], tapBand[4], tapHigh[4];
    alignas(16) float deadZone[4], integratorLimit[4], bias[4], lowFloor[4], highLimit[4], bandFloor[4];
};
