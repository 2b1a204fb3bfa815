/*
 * Answers a unit's parameter queries from a table held in memory, so a test decides names, menus
 * and routing by filling in rows. The constructor gives the base its parameter count, then puts a
 * two-channel host around a new processor for each model. The processor pointers stay reachable,
 * so a test can look at them after driving the unit. The sync variant answers from plain fields,
 * which a test may change between calls.
 */
#pragma once
// Model units over pass-through processors for tests: each unit parameter has
// a name, a processor parameter (or one of the special answers) and optional
// choice texts.
#include "DspProcessorHost.h"
#include "ModelEffectUnit.h"
#include "SimpleString.h"
#include "TempoSyncEffectUnit.h"
#include "TestProcessors.h"

#include <cstdio>
#include <string>
#include <vector>

struct TestParameter {
    const char* name;
    int processorParameter;  // or ModelEffectUnit::kNotPassed / kSelectsModel / kShownAsValue
    std::vector<std::string> choices;
};

template <class Base>
class TestModelUnitT : public Base {
public:
    // The count is read before the vector is moved, because the base is initialised ahead of
    // table. models must fit the base's hosts array.
    TestModelUnitT(std::vector<TestParameter> parameters, int models)
        : Base(static_cast<int>(parameters.size())), table(std::move(parameters))
    {
        for (int k = 0; k < models; ++k) {
            processors.push_back(new PassThroughProcessor);
            this->hosts[k] = new DspProcessorHost(processors.back());
            this->hosts[k]->setup(2, 2, this->sampleRate);
        }
    }

    int isChoiceParameter(int index) override
    {
        return index >= 0 && index < int(table.size()) && !table[index].choices.empty() ? 1 : 0;
    }
    void getChoiceText(int index, int choice, SimpleString& text) override
    {
        // Only choice is range checked; index must already be a row of the table.
        const auto& choices = table[index].choices;
        text.assign(choice >= 0 && choice < int(choices.size()) ? choices[choice].c_str() : "");
    }
    int getProcessorParameter(int index, int) override
    {
        // The unnamed second argument plays no part in the answer.
        return index >= 0 && index < int(table.size()) ? table[index].processorParameter
                                                       : ModelEffectUnit::kNotPassed;
    }
    void getParameterName(int index, char* text) override
    {
        std::snprintf(text, kEffectTextSize, "%s", index >= 0 && index < int(table.size()) ? table[index].name : "");
    }
    int getChannelLinkParameter() override { return channelLinkParameter; }

    std::vector<TestParameter> table;
    std::vector<PassThroughProcessor*> processors;  // owned by the hosts
    int channelLinkParameter = -1;
};

using TestModelUnit = TestModelUnitT<ModelEffectUnit>;

class TestSyncUnit : public TestModelUnitT<TempoSyncEffectUnit> {
public:
    using TestModelUnitT<TempoSyncEffectUnit>::TestModelUnitT;
    int getSyncTimeParameter() override { return syncTime; }
    int getSyncSwitchParameter() override { return syncSwitch; }
    // A negative list falls through to the base class's own answer; zero and above replace it.
    int getSyncList() override { return list < 0 ? TempoSyncEffectUnit::getSyncList() : list; }
    int getSyncProcessorParameter(int, float) override { return syncProcessorParameter; }

    int syncTime = 0;
    int syncSwitch = 1;
    int list = -1;
    int syncProcessorParameter = 2;
};
