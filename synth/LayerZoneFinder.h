#pragma once
// What the voices and the tonewheel stream set need of the sound sources
// loaded into one layer of a part: the zones that sound for a note, and the
// name of the loaded source. The part engine's layer sound-source slots
// implement it; the synthesis code sees only this.
class SampleChoiceList;
class SampleFileSpigot;
class SimpleString;

class LayerZoneFinder {
public:
    virtual ~LayerZoneFinder() = default;

    // slot: 0 the main source, 1 the release source, 2 the companion (with
    // fallBackToMain, slot 2 falls back to slot 0). With a list, fills it with
    // the choices that sound for the key and velocity and answers null;
    // without one, answers the tap of the first such sample, or null. Called
    // from the audio thread: neither form may allocate or wait.
    virtual SampleFileSpigot* findZones(int key, int velocity, int preset, int* zoneCount, SampleChoiceList* list,
                                        int slot, int fallBackToMain, int checkRange, int choiceArgument) = 0;
    // The name of the loaded sound source ("" when none).
    virtual const SimpleString& sourceName() const = 0;
};
