// The annotated text form of bytes: text to bytes, and those bytes back to
// every text form.
#include "FuzzSupport.h"
#include "binasc.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream bytes;
    binasc converter;
    converter.textToBytes(bytes, text);

    std::string raw = bytes.str();
    for (int form = 0; form < 3; ++form) {
        binasc writer;
        writer.setMidiOption(form == 0);
        writer.setBytesOption(form != 2);
        std::istringstream in(form == 2 ? std::string(reinterpret_cast<const char*>(data), size) : raw);
        std::ostringstream out;
        writer.bytesToText(out, in);
    }
    return 0;
}
