#pragma once
// After a test changed the libraries in the shared data folder: the product's
// search indexes are let go (read anew by the next session), and the user's
// sound-source library is indexed again from what its folder now holds.
#include "DadudOzuduv.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "SampleDatabaseWithSpigots.h"

#include <mutex>

namespace productlibraries {

inline void forgetChangedLibraries()
{
    DadudOzuduv::releaseSearchIndexes();
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    Index* instruments = SampleDatabaseWithSpigots::getInstance()->getInstrumentIndex();
    LibraryIndex* user = nullptr;
    if (instruments->findLibrary(SimpleString("User"), nullptr, &user) && user)
        instruments->rebuildLibraryIndex(user);
}

} // namespace productlibraries
