#pragma once
// The names of the projects every browser of the process offers: values of the
// "Project" attribute, sorted without regard to case. Read and changed only under
// projectNamesMutex; readers work on a copy.
#include <mutex>

class StringList;

extern StringList& projectNames;
extern std::mutex projectNamesMutex;

// Under the mutex: a copy of the names.
void copyProjectNames(StringList& out);
// Under the mutex: adds the name unless present (exactly), then sorts.
void addProjectName(const char* name);
// Under the mutex: removes every entry of the name.
void removeProjectName(const char* name);
