// The thread pool of this binary, configured as the module's entry point
// configures it. The pool is process-wide and starts with whatever
// configuration it has when the first job is queued; every test of this
// binary that builds a master queues jobs. A test that ran first would
// otherwise start it without the "Streaming" sub-pool, and in every test
// after it a streamed tap could read nothing past its preloaded head: a
// sampled note that outlives the head (an organ wheel turning across loads,
// an octave-up unison voice) would turn silent. Tests that want a smaller
// general-purpose pool still configure it before the pool starts.
#include "ThreadPool.h"

#include <gtest/gtest.h>

namespace product_thread_pools {

class ModuleThreadPools : public testing::Environment {
public:
    void SetUp() override
    {
        ThreadPool::configureSubPool(1, 24, "Streaming", 2);
    }
};

testing::Environment* const kModuleThreadPools = testing::AddGlobalTestEnvironment(new ModuleThreadPools);

} // namespace product_thread_pools
