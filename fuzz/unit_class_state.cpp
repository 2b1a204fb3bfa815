// The class-info state a host hands an Audio Unit: the parameter record under
// "data" and the kinds of the other keys. A state that restores must save again
// into one that restores to the same parameters.
#include "AUBase.h"
#include "AuComponent.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    AuComponentInstanceRecord instance;
    instance.description = {0x61756d75, 0x54737431, 0x42727374, 0};
    MusicDeviceBase unit(&instance, 0, 1);
    unit.PostConstructor();

    // The first byte picks the kinds of the keys around "data".
    const uint8_t shape = data[0];
    AuStateDictionary state;
    if (shape & 1)
        state.setText("version", "0");
    else
        state.setNumber("version", (shape & 2) ? 1 : 0);
    state.setNumber("type", instance.description.componentType);
    state.setNumber("subtype", instance.description.componentSubType);
    state.setNumber("manufacturer", (shape & 4) ? 0 : instance.description.componentManufacturer);
    if (shape & 8)
        state.setNumber("data", 3);
    else
        state.setData("data", data + 1, size - 1);
    if (shape & 16)
        state.setData("name", data, size > 4 ? 4 : size);
    else if (shape & 32)
        state.setText("name", "Loaded");
    if (unit.RestoreState(&state) != kAuNoErr)
        return 0;

    AuStateDictionary saved;
    if (unit.SaveState(&saved) != kAuNoErr)
        std::abort();
    MusicDeviceBase copy(&instance, 0, 1);
    copy.PostConstructor();
    if (copy.RestoreState(&saved) != kAuNoErr)
        std::abort();
    std::uint32_t count = 0;
    unit.GetParameterList(kAuScopeGlobal, nullptr, 0, &count);
    std::vector<AuParameterId> ids(count);
    unit.GetParameterList(kAuScopeGlobal, ids.data(), count, &count);
    for (AuParameterId id : ids) {
        float a = 0.0f, b = 1.0f;
        unit.GetParameter(id, kAuScopeGlobal, 0, &a);
        if (copy.GetParameter(id, kAuScopeGlobal, 0, &b) != kAuNoErr ||
            std::memcmp(&a, &b, sizeof a) != 0)
            std::abort();
    }
    return 0;
}
