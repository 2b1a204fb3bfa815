#pragma once
// A master of two parts that keep their whole parameter table in their
// elements of a multi, for the targets that read multis and host states.
#include "../tests/master/MultiTextParts.h"
#include "DadudOzuduv.h"

namespace {

class ElementMultiMaster : public DadudOzuduv {
public:
    ElementMultiMaster() : DadudOzuduv(2) {}
    ~ElementMultiMaster() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new ElementPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getProductInfo(SimpleString*, SimpleString* version, SimpleString* shortForm, SimpleString*,
                        SimpleString*) override
    {
        if (version)
            version->assign("1.5.0e");
        if (shortForm)
            shortForm->assign("brs");
    }
};

} // namespace
