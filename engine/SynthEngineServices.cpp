// The part engine's services to the editor and the master that need none of
// its modules: reloading the patch from its file, the content-changed mark,
// and the bodies that derived engines replace.
#include "SynthEngine.h"

#include "StringList.h"

#include <cstdio>
#include <mutex>

bool SynthEngine::reloadCurrentPatch(uint32_t flags)
{
    LibraryItemRef& ref = currentPatch();
    SimpleString folder, library, name;
    {
        std::lock_guard<std::mutex> lock(ref.mutex);
        folder.assign(ref.path.text());
        library.assign(ref.library.text());
        name.assign(ref.name.text());
    }
    if (folder.isEmpty() || library.isEmpty() || name.isEmpty())
        return false;
    SimpleString extension, path;
    getPatchFileExtension(extension);
    ref.getFilePath(extension.text(), path);
    if (path.isEmpty())
        return false;
    // loadPatchFile answers 0 when the file was read; a file that is gone or
    // of another kind is reported, not taken for a reload.
    return loadPatchFile(path.text(), library.text(), flags) == 0;
}

void SynthEngine::getPatchFileExtension(SimpleString& out)
{
    SimpleString shortForm;
    getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
    out.assign("prt_");
    out.append(shortForm.text());
}

void SynthEngine::announceContentChange(int value)
{
    (void)value;
    setParameter(kContentChangedParameter, 0, 0, 1.0f);
}

void SynthEngine::getParameterValueTexts(int index, StringList& list)
{
    (void)index;
    list.addCString("0");
    list.addCString("1");
}

void SynthEngine::runProductOperation()
{
    std::fputs("ERROR 235002a\n", stdout);
    std::fflush(stdout);
}

int SynthEngine::forwardRequest(EngineRequest& request, void* caller)
{
    return requestHook(request.kind, request.data, 1, request.extra, request.reply, caller);
}

int SynthEngine::requestHook(int kind, int32_t* data, int flag, int extra, int32_t* reply, void* caller)
{
    (void)kind; (void)data; (void)flag; (void)extra; (void)reply; (void)caller;
    return 0;
}
