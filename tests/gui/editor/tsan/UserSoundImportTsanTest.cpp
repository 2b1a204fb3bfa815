// Two parts importing the same audio files into the "User" library at once, as two
// import jobs on pool threads do, while the main thread reads the library: the name
// choice, the folders and the registration share one lock and the database's load
// mutex, so ThreadSanitizer sees no race and no name is chosen twice.
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "UserSoundImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(UserSoundImportTsan, TwoImportsOfOneFileAtOnceChooseDifferentNames)
{
    const std::string folder = brastel::test::makeTempDir("tsanimport");
    const std::string tone = folder + "/Twice_A3.wav";
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 0.2 sine 220"), 0);
    SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();

    std::vector<std::string> names[2];
    std::atomic<int> running{2};
    auto importTwice = [&](int k) {
        UserSoundImport import(database, k);
        SimpleString report;
        import.run({tone, tone}, report);
        names[k] = import.names();
        running.fetch_sub(1);
    };
    std::thread first(importTwice, 0);
    std::thread second(importTwice, 1);
    int seen = 0;
    while (running.load() > 0) {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        if (SampleLibrary* library = database->findLibrary("User"))
            seen = std::max(seen, library->getInstrumentMultisampleCount());
    }
    first.join();
    second.join();
    std::vector<std::string> all = names[0];
    all.insert(all.end(), names[1].begin(), names[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"Twice_A3", "Twice_A3_1", "Twice_A3_2", "Twice_A3_3"}));
    EXPECT_LE(seen, 4);
}
