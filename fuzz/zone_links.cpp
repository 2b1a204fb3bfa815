// The converter's zone links as the EXS conversion reads them (link names and
// link targets are outside input): the first line is the link's name, the
// rest its target. The link is made in a private folder, read back within
// its length limit, and its sample searched for near that folder, at the
// target and off a "/Volumes/" drive.
#include "ExsConverter.h"
#include "FuzzSupport.h"
#include "SampleNameRules.h"
#include "SimpleString.h"
#include "ZoneRecord.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& zoneLinkFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zone-links-XXXXXX";
        return std::string(mkdtemp(&pattern[0]) ? pattern : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    const std::size_t end = text.find('\n');
    const std::string name = text.substr(0, end);
    const std::string target = end == std::string::npos ? std::string() : text.substr(end + 1);

    SimpleString messages("");
    ZoneRecord record;
    if (parseZoneName(name.c_str(), record, messages) && (record.minKey < 0 || record.maxKey > 127))
        __builtin_trap();

    const std::string link = zoneLinkFolder() + "/link";
    unlink(link.c_str());
    std::string read;
    if (!target.empty() && target.find('\0') == std::string::npos && symlink(target.c_str(), link.c_str()) == 0) {
        if (readZoneLink(link.c_str(), read) && (read.size() >= 512 || read != target))
            __builtin_trap();  // a target is read whole or refused
        if (target.size() >= 512 && readZoneLink(link.c_str(), read))
            __builtin_trap();
        unlink(link.c_str());
    }
    const std::string found = locateLinkedSample(zoneLinkFolder(), target, messages);
    if (found.size() > target.size() + zoneLinkFolder().size() + 1)
        __builtin_trap();
    return 0;
}
