#pragma once
// Dragging a file out of the editor window, and the file-system record of a
// path.
#include <cstdint>

class SimpleString;

// 0 at load; the editor frame turns it on when it is built.
extern std::int32_t fileDragEnabled;
void setFileDragEnabled(std::int32_t flag);

// The editor's view layer records the view and event of every mouse-down.
void recordEditorMouseDown(void* view, void* event);

// Starts dragging the file at path (startFileDrag) while the switch is on and
// a mouse-down has been recorded; otherwise does nothing. The source control
// and the point are not used.
void dragFileFromView(void* sourceControl, int x, int y, const SimpleString& path);

// The file system's identity of a path.
struct FileSystemRecord {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
};
// 0 and the record filled on success; -43 when the path does not exist, -36
// for any other failure.
int pathToFileRecord(const SimpleString& path, FileSystemRecord* out);
