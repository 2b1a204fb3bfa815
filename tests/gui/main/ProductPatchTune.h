#pragma once
// Layer A's coarse tune as a patch file holds it: the first "OSC" element's "tune"
// (eight hex digits of a float), read by python3's XML parser. -1 when unreadable.
#include "TestSupport.h"

#include <cstdlib>
#include <string>

namespace productpatchtune {

inline float readTune(const std::string& path)
{
    const std::string command =
        "/usr/bin/python3 -c \"import sys, struct, xml.etree.ElementTree as E; "
        "o = E.parse(sys.argv[1]).getroot().find('.//OSC'); "
        "print(struct.unpack('>f', bytes.fromhex(o.get('tune')))[0])\" '" + path + "'";
    std::string out;
    if (brastel::test::runCommand(command, &out) != 0)
        return -1;
    return float(std::atof(out.c_str()));
}

} // namespace productpatchtune
