/*
 * Builds a preset folder path from the engine's data folder, or a relative one when there is no
 * engine.
 */
#include "PresetFolders.h"

#include "PathTexts.h"
#include "RhEngine.h"
#include "SimpleString.h"

void factoryPresetFolder(RhEngine* engine, const char* kind, SimpleString& out)
{
    out.assign("");
    if (engine)
        engine->getDataFolder(out);
    for (const char* part : {"Settings Library", "Presets", "Factory", kind})
        appendPathComponent(out, part);
}
