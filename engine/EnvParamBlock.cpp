/*
 * Supplies the keys and display names of the envelope places, in one set of lists shared by the
 * three envelope classes, which differ here only in the name they set.
 */
#include "EnvParamBlock.h"

#include <iterator>

namespace {

const NamedPlace kNamed[] = {
    {0, "trg", "Action"},         {1, "smp", "Simp"},           {3, "lp", "Loop"},
    {7, "dpt", "Depth"},          {8, "spd", "Speed"},          {11, "sync", "Sync"},
    {12, "trgMd", "TrigMode"},    {13, "velsens", "VelSens"},   {15, "atchs", "AutoChaos"},
    {16, "chsTrg", "ChaosTrig"},  {17, "mglvls", "Chaos Levels"}, {18, "mgcrvs", "Chaos Curves"},
    {19, "attk", "Attack"},       {20, "hold", "Hold"},         {21, "decy", "Decay"},
    {22, "sust", "Sustain"},      {23, "rels", "Release"},      {24, "Atk", "AttackTrim"},
    {25, "Hld", "HoldTrim"},      {26, "Dcy", "DecayTrim"},     {28, "Rls", "RelTrim"},
};

} // namespace

GroupNameLists& EnvParamBlock::lists()
{
    // Built on first use and never deleted, so references to it stay valid until the process ends.
    // It always spans 29 places, whatever count a block is constructed with.
    static GroupNameLists* made = new GroupNameLists(kParameterCount, kNamed, int(std::size(kNamed)));
    return *made;
}

EnvParamBlock::EnvParamBlock(int count) : GroupParamBlock(count, &EnvParamBlock::lists) { setName("Env"); }

AmpEnvParamBlock::AmpEnvParamBlock() { setName("AmpEnv"); }

FilterEnvParamBlock::FilterEnvParamBlock() { setName("FilterEnv"); }
