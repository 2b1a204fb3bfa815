#pragma once
// The check of one segment shape of an envelope curve view against the reference
// raster python3 computes from the shape formulas at the same pixel columns: each
// column's curve pixels lie on the reference path, and the path through each column
// is drawn. The raster is the view's own drawing wherever it was drawn: a context
// of its own, or the product window's surface at the view's place.
#include "EnvelopeCurveView.h"

#include "DrawContext.h"
#include "TestSupport.h"
#include "ToolkitResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace curvepixels {

struct Column {
    int col = 0;
    std::vector<double> exact;
    std::vector<double> near;
};

inline std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Columns col0 .. col1 (pixels from the view's left edge) of segment t0, v0 .. t1, v1.
inline std::vector<Column> reference(const EnvelopeCurveView& view, double scale, int shape, float curvature,
                                     float t0, float v0, float t1, float v1, int col0, int col1)
{
    using brastel::test::runCommand;
    const kit::Rect r = view.getViewSize();
    std::string command = brastel::test::systemPython() + " " +
                          brastel::test::sourcePath("tests/gui/main/scripts/envelope_curve_reference.py");
    for (double v : {r.width(), r.height(), double(view.handleWidth()), double(view.handleHeight()),
                     double(view.getSpan()), double(view.getViewStart()), scale, double(shape),
                     double(curvature), double(t0), double(v0), double(t1), double(v1), double(col0),
                     double(col1)})
        command += " " + number(v);
    std::string out;
    std::vector<Column> columns;
    if (runCommand(command, &out) != 0)
        return columns;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Column c;
        std::string word;
        words >> c.col >> word;
        bool near = false;
        while (words >> word) {
            if (word == "|") {
                continue;
            }
            if (word == "near:") {
                near = true;
                continue;
            }
            (near ? c.near : c.exact).push_back(std::atof(word.c_str()));
        }
        columns.push_back(c);
    }
    return columns;
}

inline bool isCurvePixel(const kit::Color& p, const kit::Color& h)
{
    return p.alpha > 160 && std::abs(p.red - h.red) + std::abs(p.green - h.green) + std::abs(p.blue - h.blue) < 90;
}

// The view's drawing: the colour at pixel (x, y) from its top left corner, and its
// height in pixels.
struct Raster {
    std::function<kit::Color(int, int)> pixel;
    int height = 0;
};

// Segment 1 of the view's envelope, from (t0, v0) to (t1, v1) with the shape and
// curvature, as drawn at the scale (use under ASSERT_NO_FATAL_FAILURE).
inline void checkSegment(const EnvelopeCurveView& view, const Raster& raster, double scale, int shape,
                         float curvature, float t0, float v0, float t1, float v1)
{
    const kit::Color highlight = themeColors[0];
    const kit::Rect r = view.getViewSize();
    const kit::Rect h1 = view.handleRect(t0, v0), h2 = view.handleRect(t1, v1);
    const int col0 = int(std::ceil((h1.right - r.left + 2) * scale));
    const int col1 = int(std::floor((h2.left - r.left - 2) * scale)) - 1;
    const std::vector<Column> columns = reference(view, scale, shape, curvature, t0, v0, t1, v1, col0, col1);
    ASSERT_EQ(int(columns.size()), col1 - col0 + 1) << "no reference from python3";

    // The beat labels at the top share the curve's colour.
    std::vector<std::pair<double, double>> labels;
    for (float t = 0.0f; t < view.getSpan(); t += 0.01f) {
        const double x = view.handleCentre(t, 0).x - r.left;
        labels.push_back({(x + 1) * scale, (x + 21) * scale});
    }
    auto inLabel = [&](double px, double py) {
        if (py >= 13 * scale)
            return false;
        for (const auto& l : labels)
            if (px >= l.first - 1 && px <= l.second + 1)
                return true;
        return false;
    };

    const double tolerance = scale + 1.5;
    int checkedPixels = 0, missing = 0, stray = 0;
    for (const Column& column : columns) {
        std::vector<int> pixels;
        for (int py = 0; py < raster.height; ++py)
            if (isCurvePixel(raster.pixel(column.col, py), highlight) && !inLabel(column.col, py))
                pixels.push_back(py);
        for (int py : pixels) {
            ++checkedPixels;
            bool on = false;
            for (double y : column.near)
                on = on || std::fabs(py + 0.5 - y) <= tolerance;
            if (!on && ++stray <= 3)
                ADD_FAILURE() << "column " << column.col << ": pixel at " << py << " off the path";
        }
        for (double y : column.exact) {
            // Level 0 of the evaluated shapes lies one unit below the view.
            if (inLabel(column.col, y) || y >= raster.height)
                continue;
            bool drawn = false;
            for (int py : pixels)
                drawn = drawn || std::fabs(py + 0.5 - y) <= tolerance;
            if (!drawn && ++missing <= 3)
                ADD_FAILURE() << "column " << column.col << ": the path at " << y << " is not drawn";
        }
    }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_GT(checkedPixels, col1 - col0);
}

// The cases drawn: every shape code, codes 14 and 18 bent both ways.
struct ShapeCase {
    int shape;
    float curvature;
};
inline std::vector<ShapeCase> shapeCases()
{
    std::vector<ShapeCase> cases;
    for (int shape = 0; shape <= 21; ++shape)
        cases.push_back({shape, shape == 14 || shape == 18 ? 0.8f : (shape >= 19 ? 0.9f : 0.6f)});
    cases.push_back({14, 0.2f});
    cases.push_back({18, 0.3f});
    cases.push_back({19, 0.2f});
    return cases;
}

// The tested segment 1 runs from (0.01, 0.3) up to (0.04, 0.8).
constexpr float kT0 = 0.01f, kV0 = 0.3f, kT1 = 0.04f, kV1 = 0.8f;

// The envelope of a case (made with three segments): segment 1 shaped, shown from 0
// at zoom 0.5.
inline void fillCase(StoredEnvelope& env, const ShapeCase& c)
{
    env.setTime(3, 0.05f);
    env.setTime(2, kT1);
    env.setTime(1, kT0);
    env.setLevel(0, 0.2f);
    env.setLevel(1, kV0);
    env.setLevel(2, kV1);
    env.setLevel(3, 0.0f);
    env.setShape(1, c.shape);
    env.setCurvature(1, c.curvature);
    env.zoom = 0.5f;
    env.pan = 0.0f;
}

} // namespace curvepixels
