#pragma once
// The current values of MIDI controllers 0 to 127, attached by a keymap's user.

class ControllerValueTable {
public:
    virtual ~ControllerValueTable();
    virtual int controllerValue(int controller) const = 0;
};
