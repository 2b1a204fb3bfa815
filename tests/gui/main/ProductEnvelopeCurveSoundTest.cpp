// The played note follows an envelope drawn in the product's editor: with the
// factory default multi installed, part 1's key is rendered through the module
// before and after the curve view of layer 0's amplitude envelope on its envelope
// page drags the attack's peak from 0.02 s to one second, and numpy's ratio of the
// two renders' levels climbs with the new attack: the drawn line, t / 1 s, at every
// measured window.
#include "EnvelopeCurveView.h"

#include "ProductEnvelopeCurveSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace productcurvesoundtest {

constexpr int kFrames = 512;
constexpr float kRate = 44100.0f;

bool installFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_MODULE); }

// Holds key 60 for `seconds`, lets it go and renders one more second; the left output.
std::vector<float> playKey(producteditor::Session& s, double seconds)
{
    static float channels[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    std::vector<float> left;
    s.host.sendMidi(0x90, 60, 110);
    const int held = int(seconds * kRate / kFrames);
    for (int b = 0; b < held + int(kRate / kFrames); ++b) {
        if (b == held)
            s.host.sendMidi(0x80, 60, 0);
        s.host.processReplacing(nullptr, outputs, kFrames);
        left.insert(left.end(), channels[0], channels[0] + kFrames);
        if (b % 8 == 0)
            s.idle(1);
    }
    return left;
}

std::string writeSamples(const std::vector<float>& samples, const std::string& name)
{
    const std::string path = brastel::test::sandboxDir() + "/" + name;
    brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float)));
    return path;
}

TEST(ProductEnvelopeCurveSound, TheRenderedNoteRisesAlongTheDraggedAttack)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(installFactoryData());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    productcurveview::PartOneEnvelope e;
    ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
    SynthEngine* part = e.part;
    const int id = e.id;
    // The multi's own settings reach the part engine in the first blocks played; the
    // envelope is drawn after them.
    s.host.startPlaying(kRate, kFrames);
    playKey(s, 0.1);

    // A quick attack to full level held at the sustain point; 0.01 is one second.
    {
        StoredEnvelope env(4);
        const float times[] = {0.0f, 0.0002f, 0.0004f, 0.0006f, 0.0008f};
        const float levels[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        // Upwards: every new time lies below the default times after it.
        for (int i = 0; i <= 4; ++i)
            env.setTime(i, times[i]);
        for (int i = 0; i <= 4; ++i)
            env.setLevel(i, levels[i]);
        env.zoom = 0.35f;
        env.pan = 0.0f;
        part->setEnvelope(id, env);
    }
    EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
    ASSERT_NE(view, nullptr);
    const std::vector<float> before = playKey(s, 1.5);

    // Point 1 dragged with Command (it carries the later points) to time 0.01.
    const kit::Point from = view->localToFrame(view->handleCentre(0.0002f, 1.0f));
    const double unitsPerTime = (view->getViewSize().width() - view->handleWidth()) / view->getSpan();
    const double dx = (0.01 - 0.0002) * unitsPerTime;
    ASSERT_LT(from.x + dx, view->localToFrame(kit::Point(view->getViewSize().right, 0)).x) << "the new place lies inside the view";
    s.driver->mouseDown(from.x, from.y, kit::kLButton | kit::kCommand);
    for (int k = 1; k <= 10; ++k)
        s.driver->mouseMoved(from.x + dx * k / 10, from.y, kit::kLButton | kit::kCommand);
    s.driver->mouseMoved(from.x + dx, from.y, kit::kLButton | kit::kCommand);
    s.driver->mouseUp(from.x + dx, from.y);
    s.idle(2);
    StoredEnvelope edited;
    part->getEnvelope(id, edited);
    ASSERT_NEAR(edited.getTime(1), 0.01f, 2e-4);
    ASSERT_EQ(edited.getLevel(1), 1.0f);
    const double attack = edited.getTime(1) * 100.0;  // seconds

    const std::vector<float> after = playKey(s, 1.5);
    const std::string a = writeSamples(before, "before.f32"), b = writeSamples(after, "after.f32");
    const std::string script = brastel::test::sandboxDir() + "/ratio.py";
    brastel::test::writeFileBytes(
        script, "import numpy as n, sys\n"
                "a = n.fromfile(sys.argv[1], dtype=n.float32); b = n.fromfile(sys.argv[2], dtype=n.float32)\n"
                "w = 2205\n"
                "for k in range(2, 18):\n"
                "    s = slice(k * w, (k + 1) * w)\n"
                "    ra = n.sqrt(n.mean(a[s].astype(n.float64) ** 2)); rb = n.sqrt(n.mean(b[s].astype(n.float64) ** 2))\n"
                "    print('%.6f %.6f %.9g' % ((k + 0.5) * w / 44100.0, rb / ra if ra > 0 else -1, ra))\n");
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " + script + " " + a + " " + b, &out), 0);
    std::istringstream lines(out);
    double t, ratio, level;
    int windows = 0;
    while (lines >> t >> ratio >> level) {
        SCOPED_TRACE(t);
        ASSERT_GT(level, 1e-4) << "the key sounds before the edit";
        EXPECT_NEAR(ratio, t / attack, 0.02);
        ++windows;
    }
    EXPECT_EQ(windows, 16);
}

} // namespace productcurvesoundtest
