// A unit's class-info state as a host hands it back: a dictionary whose keys,
// kinds and bytes all come from the input, restored into a unit over a master
// of two parts that keep their parameters in the multi. A state that restored
// is saved again when the first record's selector has its top bit, and its
// chunk must end in its zero.
//
// Input: records of [key selector][kind][length, 2 bytes little-endian][bytes].
#include "AuStateDictionary.h"
#include "CVST2AUPlugin.h"
#include "ElementMultiMaster.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class FuzzUnit : public CVST2AUPlugin {
public:
    FuzzUnit() : CVST2AUPlugin(nullptr) {}

protected:
    DadudOzuduv* makeMaster() override { return new ElementMultiMaster; }
};

FuzzUnit& unit()
{
    static FuzzUnit* made = [] {
        auto* u = new FuzzUnit;
        u->PostConstructor();
        u->DoInitialize();
        return u;
    }();
    return *made;
}

const char* const kKeys[] = {"data0", "data1", "data", "name", "version", "type", "subtype", "manufacturer"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AuStateDictionary state;
    size_t at = 0;
    while (size - at >= 4) {
        const char* key = kKeys[data[at] % (sizeof kKeys / sizeof kKeys[0])];
        const int kind = data[at + 1] % 3;
        size_t length = data[at + 2] | (size_t(data[at + 3]) << 8);
        at += 4;
        if (length > size - at)
            length = size - at;
        const uint8_t* bytes = data + at;
        at += length;
        if (kind == 0) {
            state.setData(key, bytes, length);
        } else if (kind == 1) {
            std::int64_t number = 0;
            std::memcpy(&number, bytes, length < sizeof number ? length : sizeof number);
            state.setNumber(key, number);
        } else {
            state.setText(key, std::string(reinterpret_cast<const char*>(bytes), length));
        }
    }
    FuzzUnit& u = unit();
    const OSStatus status = u.RestoreState(&state);
    if (status != kAuNoErr && status != kAuErrGeneric)
        std::abort();
    const bool roundTrip = size > 0 && (data[0] & 0x80) != 0;
    if (roundTrip && status == kAuNoErr && state.findData("data0") != nullptr) {
        AuStateDictionary saved;
        if (u.SaveState(&saved) != kAuNoErr)
            std::abort();
        const std::vector<std::uint8_t>* chunk = saved.findData("data0");
        if (chunk == nullptr || chunk->empty() || chunk->back() != 0)
            std::abort();
    }
    return 0;
}
