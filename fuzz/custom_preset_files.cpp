// The custom pages' preset files the pane reads itself. Any text is parsed as a
// routing curve file is: the points read must be at most 99, each x and y a finite
// number, and written out again and read back they must come back bit for bit. The
// same text read as a cluster file counts -1 (no cluster) or 0 to 72 controls.
#include "CustomPresetFiles.h"
#include "CurvePointList.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkCurve(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    CurvePointList points;
    const int controls = presetfiles::clusterControlCount(input.c_str());
    checkCurve(controls >= -1 && controls <= presetfiles::kMostClusterControls);
    const int count = presetfiles::parseCurveText(input.c_str(), points);
    checkCurve(count >= -1 && count <= presetfiles::kMostPoints);
    checkCurve(count == -1 ? points.pointCount() == 0 : points.pointCount() == count);
    for (int p = 0; p < points.pointCount(); ++p)
        checkCurve(std::isfinite(points.pointAt(p)->x) && std::isfinite(points.pointAt(p)->y));
    if (count > 0) {
        CurvePointList again;
        checkCurve(presetfiles::parseCurveText(presetfiles::curveText(points).c_str(), again) == count);
        for (int p = 0; p < count; ++p)
            checkCurve(std::memcmp(points.pointAt(p), again.pointAt(p), sizeof(CurvePoint)) == 0);
    }
    return 0;
}
