/*
 * Answers parameter queries from a constant table and funnels each change to the subclass. A
 * normalised position is turned into a real value and passed on to setValue, which is the one
 * place that calls apply. With queryOnly set, both calls just convert and change nothing.
 */
#include "TableDspProcessor.h"

TableDspProcessor::TableDspProcessor(const ParamEntry* table, int count, int tag, uint8_t flag)
    : table_(table), count_(count), tag_(tag), flag_(flag)
{
}

int TableDspProcessor::describe(ProcessorInfo& info)
{
    info.params = table_;
    info.paramCount = count_;
    info.tag = tag_;
    info.flag = flag_;
    info.latency = 0;
    return 1;
}

float TableDspProcessor::setNormalized(int index, int queryOnly, float x)
{
    if (index < 0 || index >= count_)
        return -1.0f;
    const float value = table_[index].range.toValue(x);
    if (!queryOnly)
        setValue(index, 0, value);
    return value;
}

float TableDspProcessor::setValue(int index, int queryOnly, float value)
{
    if (index < 0 || index >= count_)
        return -1.0f;
    const float normalised = table_[index].range.toNormalized(value);
    if (!queryOnly)
        apply(index, value, normalised);
    return normalised;
}
