/*
 * Lets tests save and load a whole multi with real parameter data but without real engines. The
 * master creates the parts, and its saving and loading reach each part through serializeXml, which
 * writes or reads depending on one flag. While reading, a part notes the load flags and the
 * context set beforehand, so a test can check what was in force at that moment. Notices are
 * recorded and then still passed to the base class.
 */
#pragma once
// A part that keeps its whole parameter table in its element of a multi
// (children "MOD" of 64 parameters each, every one through the engine's
// parameter serializer, so learns travel beside them), and a master of eight
// such parts with a data folder of its own, which records every notice.
#include "DadudOzuduv.h"
#include "PointerArray.h"
#include "StandInPart.h"
#include "XmlDocument.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

class ElementPart : public StandInPart {
public:
    static constexpr int kGroup = 64;
    int serializeXml(XmlElement& xml, uint32_t, int writing, void*) override
    {
        char key[16];
        if (writing) {
            xml.endAttributes();
            // With 130 parameters g runs from 0 to 2, and the second bound of the inner loop ends
            // the last group at p129. Keys use the part's own index, not the place in the group.
            for (int g = 0; g * kGroup < getParameterCount(); ++g) {
                xml.openTag("MOD");
                xml.writeIntAttribute("g", g);
                for (int q = g * kGroup; q < (g + 1) * kGroup && q < getParameterCount(); ++q) {
                    std::snprintf(key, sizeof key, "p%d", q);
                    serializeFloatParameter(xml, key, q, 1, nullptr, 1, 0.0f);
                }
                xml.endAttributes();
                xml.closeTag("MOD");
            }
            return 1;
        }
        ++reads;
        readFlags = getLoadFlags();
        readContext = context;
        SimpleString notice;
        if (xml.getAttribute("notice", notice))
            setLoadNotice(notice);
        XmlElement child;
        while (xml.nextChild(child)) {
            if (child.name.compare("MOD") != 0)
                continue;
            // A missing g becomes -1, and the g >= 0 test below then reads nothing from that
            // child.
            const int g = child.intAttribute("g", -1);
            for (int q = g * kGroup; g >= 0 && q < (g + 1) * kGroup && q < getParameterCount(); ++q) {
                std::snprintf(key, sizeof key, "p%d", q);
                serializeFloatParameter(child, key, q, 0, nullptr, 1, getParameter(q));
            }
        }
        return 1;
    }
    void setMultiLoadContext(const char* library, const char* path) override
    {
        context = std::string(library) + "|" + path;
    }
    // Counts a sample only for the first part that reports it to the shared list. If two parts
    // hold the same 100 byte sample, the first returns 100 and the second 0. Without a list the
    // size is 0.
    double updateSizeAttribute(PointerArray* shared) override
    {
        double size = 0.0;
        for (auto& sample : samples)
            if (shared && shared->indexOfPointer(sample.first) < 0) {
                shared->addPointer(sample.first);
                size += sample.second;
            }
        return size;
    }
    void stopBackgroundJobs(int wait) override { stops.push_back(wait); }

    int reads = 0;
    uint32_t readFlags = 0;
    std::string context, readContext;
    std::vector<int> stops;
    std::vector<std::pair<void*, double>> samples;  // a shared sample and its bytes
};

class MultiOfElementParts : public DadudOzuduv {
public:
    explicit MultiOfElementParts(std::string folder) : DadudOzuduv(8), data(std::move(folder)) {}
    // Cleaning up here, not in the base destructor, means the overrides and members of this class
    // still exist while it runs.
    ~MultiOfElementParts() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new ElementPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // The cast holds because createPartEngine makes nothing but ElementPart; the part must already
    // be constructed.
    ElementPart& element(int i) { return *static_cast<ElementPart*>(part(i)); }
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm, SimpleString*,
                        SimpleString*) override
    {
        if (name)
            name->assign("Brastel");
        if (version)
            version->assign("1.5.0e");
        if (shortForm)
            shortForm->assign("brs");
    }
    void getDataFolder(SimpleString& path) override { path.assign(data.c_str()); }
    void postText(const char* text, int slot) override
    {
        notices.emplace_back(slot, text ? text : "");
        DadudOzuduv::postText(text, slot);
    }
    std::string data;
    std::vector<std::pair<int, std::string>> notices;
};

} // namespace
