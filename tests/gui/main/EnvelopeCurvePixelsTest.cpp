// Every segment shape of the envelope curve view, drawn at magnification 1 and 2,
// against a reference raster that python3 computes from the shape formulas and the
// view's coordinate rules at the same pixel columns: each column's curve pixels lie
// on the reference path, and the path through each column is drawn.
#include "EnvelopeCurveView.h"

#include "../../engine/PartEngineUnderTest.h"
#include "DrawContext.h"
#include "EnvelopeCurvePixelCheck.h"
#include "KitTestSupport.h"
#include "StoredEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace curvepixelstest {

using brastel::test::runCommand;
using brastel::test::systemPython;

constexpr double kWidth = 676;
constexpr double kHeight = 176;

TEST(EnvelopeCurvePixels, EveryShapeLiesOnTheReferencePathAtBothMagnifications)
{
    if (runCommand(systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    kittest::KitScope scope;
    PartEngineUnderTest engine;
    const int id = engine.firstEnvelopeOfLayer(0);
    EnvelopeCurveView view(0, 0, nullptr, 756 + id, &engine, nullptr, kWidth, kHeight);
    view.setEnvelopeId(id);
    ASSERT_GT(view.handleWidth(), 0);

    for (double scale : {1.0, 2.0}) {
        for (const curvepixels::ShapeCase& c : curvepixels::shapeCases()) {
            SCOPED_TRACE("scale " + std::to_string(scale) + " shape " + std::to_string(c.shape) + " curvature " +
                         std::to_string(c.curvature));
            StoredEnvelope env(3);
            curvepixels::fillCase(env, c);
            engine.setEnvelope(id, env);

            kit::DrawContext context(kWidth, kHeight, scale);
            view.draw(&context);
            curvepixels::Raster raster;
            raster.pixel = [&context](int x, int y) { return context.pixelAt(x, y); };
            raster.height = context.pixelHeight();
            ASSERT_NO_FATAL_FAILURE(curvepixels::checkSegment(view, raster, scale, c.shape, c.curvature,
                                                              curvepixels::kT0, curvepixels::kV0,
                                                              curvepixels::kT1, curvepixels::kV1));
        }
    }
}

} // namespace curvepixelstest
