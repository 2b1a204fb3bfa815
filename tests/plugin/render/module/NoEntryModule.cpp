// A loadable module that is no plug-in: it has no entry point a host looks for.
extern "C" __attribute__((visibility("default"))) int brastelNotAPlugin() { return 7; }
