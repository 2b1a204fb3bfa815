#pragma once
// A processor whose parameters are one constant ParamEntry table: converting
// between normalised and real values, clamping, and describing the table are
// the same for all of them; each subclass only applies a clamped value.
#include "DspProcessor.h"

class TableDspProcessor : public DspProcessor {
public:
    int describe(ProcessorInfo& info) override;
    // The real value of normalised x; unless queryOnly, setValue applies it.
    // -1 for an index outside the table.
    float setNormalized(int index, int queryOnly, float x) override;
    // Clamps value into the parameter's range and returns its normalised
    // position; unless queryOnly, applies it. -1 for an index outside the table.
    float setValue(int index, int queryOnly, float value) override;

protected:
    TableDspProcessor(const ParamEntry* table, int count, int tag, uint8_t flag);
    // value is clamped into the range; normalised is its position in it.
    virtual void apply(int index, float value, float normalised) = 0;

private:
    const ParamEntry* table_;
    int count_;
    int tag_;
    uint8_t flag_;
};
