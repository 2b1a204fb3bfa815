/*
 * Remembers the latest mouse-down's view and event so a later drag request can start from them,
 * and separately reads a path's identity through stat.
 */
#include "FileDrag.h"

#include "PlatformServices.h"
#include "SimpleString.h"

#include <cerrno>

#include <sys/stat.h>

std::int32_t fileDragEnabled = 0;

namespace {

void* dragCurrentView = nullptr;
void* dragCurrentEvent = nullptr;

} // namespace

void setFileDragEnabled(std::int32_t flag)
{
    fileDragEnabled = flag;
}

void recordEditorMouseDown(void* view, void* event)
{
    dragCurrentView = view;
    dragCurrentEvent = event;
}

void dragFileFromView(void*, int, int, const SimpleString& path)
{
    if (!fileDragEnabled || !dragCurrentEvent || !dragCurrentView)
        return;
    startFileDrag(path.text(), dragCurrentView, dragCurrentEvent);
}

int pathToFileRecord(const SimpleString& path, FileSystemRecord* out)
{
    struct stat info;
    // stat follows symbolic links, so a link gives its target's identity and a dangling one -43.
    if (stat(path.text(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? -43 : -36;
    // With null out the call only tests the path.
    if (out) {
        out->device = static_cast<std::uint64_t>(info.st_dev);
        out->node = static_cast<std::uint64_t>(info.st_ino);
    }
    return 0;
}
