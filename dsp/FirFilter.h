#pragma once
// Block convolver over 32-sample signal blocks, with an optional tapered
// window for crossfading between two coefficient sets.
#include <cstdint>

struct SignalBlock;

class FirFilter {
public:
    float* history = nullptr; // n + 32 floats: the last n - 1 inputs, then room for one block
    float* kernel = nullptr;  // n floats, the coefficients in reverse order
    float* window = nullptr;  // n floats
    int32_t tapCount = 0;     // n; 16 after construction (0 when allocation failed)

    // Allocates 16 taps; history and kernel start zeroed, the window at 0.
    FirFilter();
    ~FirFilter();
    FirFilter(const FirFilter&) = delete;
    FirFilter& operator=(const FirFilter&) = delete;

    // Loads `count` coefficients in natural order. A new count reallocates
    // the arrays (zeroed) and rebuilds the window. Returns false and changes
    // nothing for count < 1, and leaves no taps when an allocation fails.
    bool setKernel(int32_t count, const float* coefficients);
    // Zeroes the kept input history.
    void clear();
    void process(SignalBlock& out, const SignalBlock& in);
    // With an outside coefficient array in natural order.
    void processWith(SignalBlock& out, const SignalBlock& in, const float* coefficients);
    // Crossfades from set A to set B across the block, weighting by the window;
    // the sets are in history order (not reversed).
    void processCrossfade(SignalBlock& out, const SignalBlock& in, const float* coefficientsA,
                          const float* coefficientsB);

private:
    void releaseArrays();
    bool allocateArrays(int32_t n);
    void buildWindow();
    bool beginBlock(SignalBlock& out, const SignalBlock& in);
    void endBlock();
};
