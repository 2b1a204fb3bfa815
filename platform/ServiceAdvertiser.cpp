/*
 * Hands out advertisers from a process-wide factory guarded by a mutex, or base objects that
 * announce nothing when none is installed.
 */
#include "ServiceAdvertiser.h"

#include <mutex>

namespace {

std::mutex gFactoryMutex;

ServiceAdvertiser::Factory& factory()
{
    static ServiceAdvertiser::Factory f;
    return f;
}

} // namespace

bool ServiceAdvertiser::registerService(const char*, const char*, const char*, int)
{
    return false;
}

std::unique_ptr<ServiceAdvertiser> ServiceAdvertiser::create()
{
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    // The factory runs under the lock, so it must not call create or setFactory itself.
    if (factory())
        return factory()();
    return std::unique_ptr<ServiceAdvertiser>(new ServiceAdvertiser);
}

void ServiceAdvertiser::setFactory(Factory f)
{
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    factory() = std::move(f);
}
