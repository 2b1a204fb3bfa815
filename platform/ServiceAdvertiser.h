#pragma once
// Announcing a service on the local network (DNS-SD). This build carries no
// announcing service of its own: the default advertiser answers false, and
// whoever asked goes on unannounced. A process may install a factory for a
// real one (or, in tests, one that records).
#include <functional>
#include <memory>

class ServiceAdvertiser {
public:
    virtual ~ServiceAdvertiser() = default;
    // Announces `type` (like "_name._tcp") in `domain` under `name` (empty:
    // the computer's name) on `port`; false when it could not.
    virtual bool registerService(const char* type, const char* domain, const char* name, int port);
    // Withdraws what registerService announced (nothing when it failed).
    virtual void unregisterService() {}

    using Factory = std::function<std::unique_ptr<ServiceAdvertiser>()>;
    // A new advertiser from the installed factory (the default one without).
    static std::unique_ptr<ServiceAdvertiser> create();
    // An empty factory restores the default.
    static void setFactory(Factory factory);
};
