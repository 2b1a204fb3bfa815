#pragma once
// The engine side that modules, parameter blocks and effect units reach their
// parameters through: they set a value by a block-local index and the base
// index their block starts at, attach themselves, and read the song position.
// The engine root implements setBlockParameter and getSongPositionSamples; the
// list of attached clients is kept here.
#include "PointerArray.h"

#include <cstdint>

class ParameterHost {
public:
    virtual ~ParameterHost() = default;

    // Sets engine parameter baseIndex + localIndex (with the engine's own
    // notification of hooks and listeners).
    virtual void setBlockParameter(int localIndex, int baseIndex, float value) = 0;
    // Appends the client to the attached list.
    virtual void attachClient(void* client);
    // Removes the first attached entry equal to the client.
    virtual void detachClient(void* client);
    // The song position in samples.
    virtual int64_t getSongPositionSamples() = 0;

    int attachedClientCount() const { return clients.count(); }
    void* attachedClientAt(int index) const { return clients.at(index); }

protected:
    PointerArray clients;
};
