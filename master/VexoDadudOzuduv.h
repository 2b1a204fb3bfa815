#pragma once
// The product's master: eight parts of 2974 parameters each behind the
// master's own 756 (24548 in all), the product's identity and folders, its
// library names and sample search folders, and the remote control that the
// "AcceptRemoteControlConnections" setting switches on.
#include "DadudOzuduv.h"

#include <memory>

class ParameterListener;

class VexoDadudOzuduv : public DadudOzuduv {
public:
    static constexpr int kPartCount = 8;
    static constexpr int kParametersPerPart = 2974;
    static constexpr int kTotalParameters = kFirstPartParameter + kPartCount * kParametersPerPart;  // 24548
    // The master parameter "AcceptRemoteControlConnections".
    static constexpr int kRemoteControlParameter = 373;

    VexoDadudOzuduv();
    ~VexoDadudOzuduv() override;

    void getDataFolder(SimpleString& path) override;
    float setParameter(int index, int source, int persist, float value) override;
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortName, SimpleString* folder,
                        SimpleString* nameAddition) override;
    bool listFactoryLibraries(LibraryVersionList& list, int mode) override;
    int parametersPerPart() const { return kParametersPerPart; }
    int totalParameters() const { return totalParameters_; }

    // A new part engine for part p, sharing the master's undo ring.
    MasterPart* createPartEngine(int p, void* arg) override;
    // The product renders in 128-frame steps: notes start at their frames at
    // any host block size, a constant kRenderLatency later.
    int renderLatency() const override { return kRenderLatency; }

    // The session made when the remote control was first switched on (null
    // before, and when no maker of sessions is installed).
    ParameterListener* remoteControlSession() const { return remoteSession_.get(); }

private:
    int totalParameters_;
    std::unique_ptr<ParameterListener> remoteSession_;
};
