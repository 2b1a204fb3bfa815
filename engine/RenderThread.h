#pragma once
// The main thread, and not inside a part's render: where work that waits for
// the main thread may run. A render holds the engine mutex and must not
// allocate, so that work waits even when a host renders on its main thread
// (an offline bounce, a command-line render).
bool onMainThreadOutsideRender();
