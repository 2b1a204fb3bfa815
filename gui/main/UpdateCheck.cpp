// The update check: the pool job's question to the configured update service, and
// the answer shown on the information page.
#include "UpdateCheck.h"

#include "DiagnosticsLog.h"
#include "DrawContext.h"
#include "InformationPane.h"
#include "LibraryVersions.h"
#include "MasterPane.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"
#include "UpdateCheckRequest.h"
#include "UrlFetch.h"

#include <cstring>
#include <string>

namespace updatecheck {

bool replyHasMarker(const char* reply, std::size_t size)
{
    const std::size_t length = sizeof kMarker - 1;
    if (!reply || size < length)
        return false;
    // The reply may hold NUL bytes: searched as bytes, not as a C text.
    for (const char* p = reply; (p = static_cast<const char*>(std::memchr(p, kMarker[0], size - (p - reply))));
         ++p) {
        if (std::size_t(reply + size - p) < length)
            return false;
        if (std::memcmp(p, kMarker, length) == 0)
            return true;
    }
    return false;
}

std::int32_t stateOfFetch(const net::FetchResult& result)
{
    if (result.status != net::FetchStatus::kOk)
        return 4;
    return replyHasMarker(result.body) ? 3 : 2;
}

} // namespace updatecheck

std::int32_t MasterPane::checkForUpdates()
{
    // Configuration, not a guess: without an address nothing is asked.
    const std::string address = updateServiceAddress();
    if (address.empty()) {
        logMessage("AutoCheck: no update service configured");
        return 4;
    }
    LibraryVersionList scratch;
    SimpleString request(nullptr, SimpleString::zeroed);
    if (!buildUpdateCheckRequest(scratch, true, request))
        return 4;
    if (net::probeConnection(address.c_str(), &updateStop_) != net::FetchStatus::kOk) {
        logMessage("Not connected to Internet");
        return 4;
    }
    request.encodeSpacesForUrl();
    const net::FetchResult reply = net::fetchUrl(request.text(), &updateStop_);
    if (reply.status != net::FetchStatus::kOk) {
        logMessage("Update fetch failed, err=%d status=%ld timeout=%d URL=%s", reply.transferError,
                   reply.httpStatus, reply.timedOut ? 1 : 0, request.text());
        return 4;
    }
    logMessage("Response from server =%.200s", reply.body.c_str());
    const std::int32_t state = updatecheck::stateOfFetch(reply);
    logMessage("AutoCheck %d: %.200s", state, reply.body.c_str());
    return state;
}

void MasterPane::showUpdateNotice(std::int32_t state)
{
    shownUpdateState_ = state;
    showUpdateNotice(informationPane(), state);
}

void MasterPane::showUpdateNotice(InformationPane* page, std::int32_t state)
{
    if (!page || state < 2 || state > 4)
        return;
    FittedTextLabel* label = page->updateLabel();
    StripSwitch* indicator = page->updateIndicator();
    const char* text = state == 2 ? updatecheck::kUpToDateText : state == 3 ? updatecheck::kUpdatesText : "";
    const kit::Color colour = state == 3 ? kit::Color(192, 192, 192) : kit::Color(52, 151, 46);
    const int row = state == 3 ? InformationPane::kUpdateNoticeRow : InformationPane::kUpdateLabelRow;
    setViewVisible(label, *text != '\0');
    label->setText(text);
    label->setFontColor(colour);
    // The toolkit's default label font, and the notice font for the updates notice.
    // The one reference the process keeps: the font lives as long as the process.
    static kit::FontDesc* const labelFont = new kit::FontDesc("ArialMT", 12);
    label->setFont(state == 3 && boldFont14 ? boldFont14 : labelFont);
    GOPane::moveView(label, label->getViewSize().left, row, false);
    if (state == 3)
        indicator->setValue(1.0f);
    else if (state == 4)
        indicator->setValue(0.0f);
    setViewVisible(indicator, state != 2);
    indicator->setDirty(true);
    page->markAllDirty();
}
