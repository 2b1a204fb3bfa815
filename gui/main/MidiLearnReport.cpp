// The learn report: the master's page of every MIDI learn, written to the user's own
// temporary folder and shown by the system's browser.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "PlatformServices.h"
#include "PrivateTempFiles.h"
#include "SimpleString.h"

namespace {
constexpr char kLearnReportFile[] = "MidiLearnReport.html";
}

void MasterPane::showMidiLearnReport()
{
    if (!engine_)
        return;
    SimpleString page;
    engine_->buildMidiLearnReport(page);
    page.append("\n");
    SimpleString path;
    // Only a complete page is shown: a stale or half-written one would list learns
    // that are gone.
    if (!privatetemp::write(kLearnReportFile, page.text(), std::size_t(page.length()), path)) {
        showNotice("The MIDI learn report could not be written to the temporary folder.", "Notice");
        return;
    }
    openFileUrl(path.text());
}
