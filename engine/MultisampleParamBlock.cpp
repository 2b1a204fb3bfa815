/*
 * Gives the sample-playback places their names: the constructor hands the base class the function
 * lists(), which builds one shared set on its first call and returns that same set afterwards.
 */
#include "MultisampleParamBlock.h"

#include <iterator>

namespace {

const NamedPlace kNamed[] = {
    {20, "relVol", "Release Volume"},  {21, "pedLvl", "Pedal Volume"},   {22, "pedFX", "Pedal Effects"},
    {23, "srxfade", "Sus Rel XFade"},  {24, "relRule", "Rel Rule Choice"}, {25, "ssthin", "Sound Thin"},
    {26, "ssthinEn", "Thinning"},      {27, "enssnrl", "Enforce Range"},  {28, "ssrevpb", "Reverse"},
    {29, "timbre", "Timbre"},          {30, "tbmd", "Timbre Mode"},       {31, "mogrify", "Start"},
    {32, "reptchrel", "KeyTrack On/Off Release"},
};

} // namespace

GroupNameLists& MultisampleParamBlock::lists()
{
    static GroupNameLists* made = [] {
        auto* l = new GroupNameLists(kParameterCount, kNamed, int(std::size(kNamed)));
        // Keys count the sample layers from 0, display names from 1.
        l->setNumbered(0, 4, "Layer%dVol", 0, "Layer%d Level", 1);
        // Place 5 gets the key "Layer0Act" and the display name "Layer1 Active". The runs start
        // five apart but name four places, so 4, 9, 14 and 19 get no name here.
        l->setNumbered(5, 4, "Layer%dAct", 0, "Layer%d Active", 1);
        l->setNumbered(10, 4, "Layer%dMt", 0, "Layer%d Mute", 1);
        l->setNumbered(15, 4, "Layer%dFl", 0, "Layer%d PhaseFlip", 1);
        return l;
    }();
    return *made;
}

MultisampleParamBlock::MultisampleParamBlock() : GroupParamBlock(kParameterCount, &MultisampleParamBlock::lists)
{
    setName("Multisample");
}
