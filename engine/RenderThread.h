#pragma once
// Whether the calling thread is inside a part's render now. The render holds
// the engine mutex and must not allocate, so work that waits for the main
// thread waits for it even when a host renders on its main thread (an offline
// bounce, a command-line render).
bool renderingOnThisThread();
// The main thread, and not inside a render: where the waiting work may run.
bool onMainThreadOutsideRender();
