#pragma once
// Files the window hands between its commands or to the system's browser (the part
// and layer copy files, the learn report) live in a folder of the user's own inside
// the temporary folder: on a shared /tmp another user must neither read them nor plant
// a link under their names. Writes go to a fresh name and are renamed into place, so
// a reader never sees half a file; reads refuse links and anything but a plain file.
#include <cstddef>
#include <string>

class SimpleString;

namespace privatetemp {

// The temporary folder joined with "brastel-<uid>", made with 0700 when missing. False
// when it cannot be made, is a link, is someone else's or is open to others.
bool folder(SimpleString& out);
// The whole data as the file `name` of the folder; `path` gets its path. False (and
// an earlier file of that name untouched) when any step failed.
bool write(const char* name, const char* data, std::size_t size, SimpleString& path);
// The file `name` of the folder as a whole; false when it is missing, a link, not a
// plain file, larger than maxBytes or unreadable.
bool read(const char* name, std::string& out, std::size_t maxBytes);

} // namespace privatetemp
