#pragma once
// Where a part's skin lives: the folder "Custom Graphics" of the library of the
// part's current patch, found through the patch index by the library's name, or
// else cut from the patch's own path. Main thread.
class CustomControlsEngine;
class Index;
class RhEngine;
class SimpleString;

// The folder derived from a patch path of a library: the path cut after "/<library>/"
// (or the backslash form), "/Multis/" and "/Setups/" made "/Patches/", joined with
// "Custom Graphics". 1 when that folder exists; the path is written whenever the
// library occurs in the path. "User Brastel" and "User Lumiver" stand for "User".
int customGraphicsFolderFromPatchPath(const char* library, const char* patchPath, SimpleString& out);

// 1 when the current patch's library has a "Custom Graphics" folder; the path is
// written either way (empty when nothing could be derived).
int findCustomGraphicsFolder(RhEngine* engine, Index* patchIndex, SimpleString& out);

// Whether the part offers its custom control pages: only with a used control, and
// not for a library of the kinds that bring no pages of their own.
int hasCustomGraphics(CustomControlsEngine* engine, Index* patchIndex);
