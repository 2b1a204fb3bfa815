#pragma once
// The outside EXS converter: a program that reads an EXS file and writes a
// folder of symbolic links, one per zone, named by the zone link naming rules
// and pointing at the zone's sample file. It runs with an argument vector
// (program, EXS file, output folder), never through a shell, inside a fresh
// private temporary folder; the run has worked when the output folder exists
// afterwards. Main thread or the command-line tool only.
#include <string>
#include <vector>

class SimpleString;
struct ZoneRecord;

// The converter program: set by setExsConverterPath, else "Note/parvix" in the
// Application Support folder.
void exsConverterPath(std::string& out);
void setExsConverterPath(const char* path);  // null or "": back to the default
// Seconds the converter may run before it is stopped (300 unless set).
double exsConverterTimeout();
void setExsConverterTimeout(double seconds);

// Runs the converter on exsFile. True with linkFolder = <output folder>/<EXS
// name without extension> and outputRoot = the private folder holding the
// output; false when the converter could not be started, timed out or made
// no output folder. commandText describes the run for the failure lines.
bool runExsConverter(const char* exsFile, std::string& linkFolder, std::string& outputRoot,
                     std::string& commandText);

// The target of a symbolic link, at most 511 bytes. False for an entry that is
// no link and for a target of 512 bytes or more.
bool readZoneLink(const char* path, std::string& target);

// Where a link's sample file is: searchFolder + "/" + the target's last
// component, else the same in each subfolder of searchFolder (none searched
// when it is empty), else, after the looking-elsewhere warning appended to
// messages, the target itself, else the target without its "/Volumes/<drive>"
// start. The answer may not exist: the caller checks.
std::string locateLinkedSample(const std::string& searchFolder, const std::string& target, SimpleString& messages);

// The split rule: every minimum and every maximum + 1 of the ranges, distinct
// and ascending; consecutive values (S, U) are the ranges S to U - 1.
std::vector<int> keySplits(const std::vector<const ZoneRecord*>& records);
std::vector<int> velocitySplits(const std::vector<const ZoneRecord*>& records);
