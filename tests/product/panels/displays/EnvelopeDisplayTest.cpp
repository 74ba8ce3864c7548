// The envelope picture: the segment times it lays out, the parameters it
// follows, and what it strokes and fills on a recording NanoVG context.
#include "product/panels/displays/EnvelopeDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/kit/WidgetLog.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Value;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;
using Values = EnvelopeDisplay::Values;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------- timing

struct TimingCase
{
    const char* name;
    Values values; // delay, attack, decay, sustain, release, repeat
    bool dar;
    float A, D, H, R, P, T;
    bool repeating, longRelease;
};

// A = a + 0.0001; D = (1 - S)·d + 0.0001 (0 in DAR mode); H = max(P - A - D, 0)
// when repeating, else 1 (DAR: 1 when s > 0.5, else 0); R = S·r + 0.0001, 0.5
// for an infinite release, 0 when repeating. T = dl + A + D + H + R + 0.03, or
// when repeating dl + (A + D + H) + (A + D) + 0.25·(A + D + H) + 0.01.
const TimingCase kTimingCases[] = {
    // 0.0003 + 0.5001 + 1 + 0.5001 + 0.03
    {"plain", {0.f, 0.0002f, 1.f, 0.5f, 1.f, 0.f}, false, 0.0003f, 0.5001f, 1.f, 0.5001f, 0.f, 2.0305f, false, false},
    // Nothing delivered: minimum segments, zero sustain. 0.0001·3 + 1 + 0.03
    {"never delivered", {}, false, 0.0001f, 0.0001f, 1.f, 0.0001f, 0.f, 1.0303f, false, false},
    // The delay shifts everything: 0.5 + 0.1001 + 0.0001 + 1 + 0.2001 + 0.03
    {"delay, full sustain", {0.5f, 0.1f, 2.f, 1.f, 0.2f, 0.f}, false, 0.1001f, 0.0001f, 1.f, 0.2001f, 0.f, 1.8303f,
     false, false},
    // Sustain 0: the release is the 0.0001 s drop. 0.0101 + 0.3001 + 1 + 0.0001 + 0.03
    {"zero sustain", {0.f, 0.01f, 0.3f, 0.f, 5.f, 0.f}, false, 0.0101f, 0.3001f, 1.f, 0.0001f, 0.f, 1.3403f, false,
     false},
    // Infinite release drawn as 0.5 s: 0.0003 + 0.5001 + 1 + 0.5 + 0.03
    {"infinite release", {0.f, 0.0002f, 1.f, 0.5f, 60.01f, 0.f}, false, 0.0003f, 0.5001f, 1.f, 0.5f, 0.f, 2.0304f,
     false, true},
    // The largest finite release is still finite: 0.5·60.0005 + 0.0001
    {"release at the limit", {0.f, 0.f, 0.f, 0.5f, 60.0005f, 0.f}, false, 0.0001f, 0.0001f, 1.f, 30.00035f, 0.f,
     31.03055f, false, false},
    // P = 0.5; H = 0.5 - 0.1002; T = 0.5 + 0.1002 + 0.125 + 0.01
    {"repeat 2 Hz", {0.f, 0.05f, 0.1f, 0.5f, 1.f, 2.f}, false, 0.0501f, 0.0501f, 0.3998f, 0.f, 0.5f, 0.7352f, true,
     false},
    // The repeat beats an infinite release. dl 0.25 + 0.7352
    {"repeat with infinite release", {0.25f, 0.05f, 0.1f, 0.5f, 60.01f, 2.f}, false, 0.0501f, 0.0501f, 0.3998f, 0.f,
     0.5f, 0.9852f, true, false},
    // Rise longer than the period: no hold. 0.6002 + 0.6002 + 0.25·0.6002 + 0.01
    {"repeat faster than the rise", {0.f, 0.3f, 0.6f, 0.5f, 1.f, 10.f}, false, 0.3001f, 0.3001f, 0.f, 0.f, 0.1f,
     1.36045f, true, false},
    // The slowest drawn rate: anything below 0.25 Hz is a four-second period.
    // H = 4 - 0.0002; T = 4 + 0.0002 + 0.25·4 + 0.01
    {"repeat 0.25 Hz", {0.f, 0.f, 0.f, 0.f, 0.f, 0.25f}, false, 0.0001f, 0.0001f, 3.9998f, 0.f, 4.f, 5.0102f, true,
     false},
    {"repeat 0.1 Hz", {0.f, 0.f, 0.f, 0.f, 0.f, 0.1f}, false, 0.0001f, 0.0001f, 3.9998f, 0.f, 4.f, 5.0102f, true,
     false},
    {"repeat 1e-9 Hz", {0.f, 0.f, 0.f, 0.f, 0.f, 1e-9f}, false, 0.0001f, 0.0001f, 3.9998f, 0.f, 4.f, 5.0102f, true,
     false},
    // The fastest: 220 Hz, P = 1/220 = 0.0045454; H = P - 0.0002;
    // T = P + 0.0002 + 0.25·P + 0.01
    {"repeat 220 Hz", {0.f, 0.f, 0.f, 0.f, 0.f, 220.f}, false, 0.0001f, 0.0001f, 0.0043454f, 0.f, 0.0045454f,
     0.0158818f, true, false},
    {"repeat 5000 Hz", {0.f, 0.f, 0.f, 0.f, 0.f, 5000.f}, false, 0.0001f, 0.0001f, 0.0043454f, 0.f, 0.0045454f,
     0.0158818f, true, false},
    // Negative rates are no repeat, as 0.
    {"repeat negative", {0.f, 0.f, 0.f, 0.f, 0.f, -3.f}, false, 0.0001f, 0.0001f, 1.f, 0.0001f, 0.f, 1.0303f, false,
     false},
    // DAR: S = 1, no decay; the sustain switches a one-second hold at the top.
    // 0.1001 + 1 + (1·0.4 + 0.0001) + 0.03
    {"DAR hold", {0.f, 0.1f, 3.f, 0.6f, 0.4f, 0.f}, true, 0.1001f, 0.f, 1.f, 0.4001f, 0.f, 1.5302f, false, false},
    // 0.1001 + 0 + 0.4001 + 0.03
    {"DAR no hold", {0.f, 0.1f, 3.f, 0.4f, 0.4f, 0.f}, true, 0.1001f, 0.f, 0.f, 0.4001f, 0.f, 0.5302f, false, false},
    // DAR never repeats, yet keeps its period for the bracket.
    {"DAR with repeat", {0.f, 0.1f, 3.f, 0.6f, 0.4f, 2.f}, true, 0.1001f, 0.f, 1.f, 0.4001f, 0.5f, 1.5302f, false,
     false},
    {"DAR infinite release", {0.f, 0.1f, 3.f, 0.6f, 61.f, 0.f}, true, 0.1001f, 0.f, 1.f, 0.5f, 0.f, 1.6301f, false,
     true},
    // Out-of-range values: negative times are 0, a sustain above 1 is 1,
    // long times are 60 s, a huge release is infinite.
    {"negative times", {-1.f, -2.f, -3.f, -0.5f, -4.f, 0.f}, false, 0.0001f, 0.0001f, 1.f, 0.0001f, 0.f, 1.0303f,
     false, false},
    {"sustain above 1", {0.f, 0.f, 5.f, 3.f, 0.5f, 0.f}, false, 0.0001f, 0.0001f, 1.f, 0.5001f, 0.f, 1.5303f, false,
     false},
    // 60 + 60.0001 + (0.5·60 + 0.0001) + 1 + 0.5 + 0.03
    {"huge times", {1e30f, 1e30f, 1e30f, 0.5f, 1e30f, 0.f}, false, 60.0001f, 30.0001f, 1.f, 0.5f, 0.f, 151.5302f,
     false, true},
    // NaN reads as 0 everywhere; an infinite repeat is the fastest rate.
    {"NaN everywhere", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, false, 0.0001f, 0.0001f, 1.f, 0.0001f, 0.f, 1.0303f,
     false, false},
    {"infinite repeat", {0.f, 0.f, 0.f, 0.f, 0.f, kInf}, false, 0.0001f, 0.0001f, 0.0043454f, 0.f, 0.0045454f,
     0.0158818f, true, false},
};

TEST(EnvelopeDisplayTiming, SegmentsAndSpanFollowTheValues)
{
    for (const TimingCase& c : kTimingCases)
    {
        SCOPED_TRACE(c.name);
        const EnvelopeDisplay::Timing t = EnvelopeDisplay::timing(c.values, c.dar);
        const float tol = 2e-6f * std::max(1.f, c.T);
        EXPECT_NEAR(t.attack, c.A, tol);
        EXPECT_NEAR(t.decay, c.D, tol);
        EXPECT_NEAR(t.hold, c.H, tol);
        EXPECT_NEAR(t.release, c.R, tol);
        EXPECT_NEAR(t.period, c.P, 1e-6f);
        EXPECT_NEAR(t.span, c.T, tol);
        EXPECT_EQ(t.repeating, c.repeating);
        EXPECT_EQ(t.longRelease, c.longRelease);
    }
}

// Every value that is not a number, negative, huge or infinite, in every
// field, in both modes: a finite layout whose span never falls below 10 ms,
// so nothing downstream divides by zero.
TEST(EnvelopeDisplayTiming, OddValuesGiveAFiniteLayout)
{
    const float odd[] = {kNaN, -kNaN, -1.f, -1e30f, 1e30f, kInf, -kInf, 3.4e38f, 1e-45f};
    for (int field = 0; field < 6; ++field)
        for (float v : odd)
            for (bool dar : {false, true})
                for (float repeat : {0.f, 3.f})
                {
                    Values values{0.1f, 0.2f, 0.3f, 0.5f, 0.4f, repeat};
                    float* fields[] = {&values.delay,   &values.attack,  &values.decay,
                                       &values.sustain, &values.release, &values.repeat};
                    *fields[field] = v;
                    SCOPED_TRACE(testing::Message() << "field " << field << " value " << v << " dar " << dar
                                                    << " repeat " << repeat);
                    const EnvelopeDisplay::Timing t = EnvelopeDisplay::timing(values, dar);
                    for (float x : {t.delay, t.attack, t.decay, t.hold, t.release, t.period, t.level, t.span})
                    {
                        EXPECT_TRUE(std::isfinite(x));
                        EXPECT_GE(x, 0.f);
                    }
                    EXPECT_GE(t.span, EnvelopeDisplay::kMinSpan);
                    EXPECT_LE(t.level, 1.f);
                    // The segments fit the span, so the curve stays inside the plot.
                    const float drawn = t.delay + t.attack + t.decay + t.hold + (t.repeating ? 0.f : t.release);
                    EXPECT_LE(drawn, t.span * 1.000001f);
                }
}

// ---------------------------------------------------------------- parameters

TEST(EnvelopeDisplayParams, KnowsEveryPathOfItsModule)
{
    EnvelopeDisplay env1({{"param", "env1"}});
    const struct
    {
        const char* path;
        bool known;
    } cases[] = {{"env1/attack", true}, {"env1/repeat", true},   {"env1", true},       {"env1/attack/lfo/rate", true},
                 {"env2/attack", false}, {"env10/attack", false}, {"osc/env1", false}, {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(env1.knowsParam(Path(c.path)), c.known);
    }
    EnvelopeDisplay none;
    EXPECT_FALSE(none.knowsParam(Path("env1/attack")));
    EXPECT_FALSE(none.knowsParam(Path()));
    EnvelopeDisplay notText({{"param", 1}});
    EXPECT_FALSE(notText.knowsParam(Path("env1")));
}

TEST(EnvelopeDisplayParams, ReadsTheDeliveredValuesOfItsOwnModule)
{
    EnvelopeDisplay display({{"param", "env2"}});
    const struct
    {
        const char* address;
        float value;
    } deliveries[] = {{"set_param/env2/delay", 0.1f},  {"set_param/env2/attack", 0.2f},
                      {"set_param/env2/decay", 0.3f},  {"set_param/env2/sustain", 0.4f},
                      {"set_param/env2/release", 0.5f}, {"set_param/env2/repeat", 6.f},
                      {"set_param/env1/attack", 9.f}};
    for (const auto& d : deliveries)
    {
        display.dirty = false;
        display.handleMessage(Message(Path(d.address), Value(d.value), 4), nullptr);
        EXPECT_TRUE(display.dirty) << d.address;
    }
    const Values v = display.readValues();
    EXPECT_FLOAT_EQ(v.delay, 0.1f);
    EXPECT_FLOAT_EQ(v.attack, 0.2f);
    EXPECT_FLOAT_EQ(v.decay, 0.3f);
    EXPECT_FLOAT_EQ(v.sustain, 0.4f);
    EXPECT_FLOAT_EQ(v.release, 0.5f);
    EXPECT_FLOAT_EQ(v.repeat, 6.f);
}

TEST(EnvelopeDisplayParams, DarModeComesFromThePropertyAtSetUp)
{
    EnvelopeDisplay display({{"param", "env1"}});
    display.setupParams();
    EXPECT_FALSE(display.darMode);
    display.handleMessage(Message(Path("set_prop/dar"), Value(1)), nullptr);
    EXPECT_FALSE(display.darMode); // not before the next set-up
    display.setupParams();
    EXPECT_TRUE(display.darMode);
    display.handleMessage(Message(Path("set_prop/dar"), Value(0.f)), nullptr);
    display.setupParams();
    EXPECT_FALSE(display.darMode);
}

// ---------------------------------------------------------------- drawing

// A display (0, 0, 2, 1) at 128 pixels per grid unit: local pixels 256 × 128,
// margin 8, so the plot runs x 8..248, y 8 (top)..120 (bottom), 240 × 112;
// line width 2, markers 1, bracket 4.
constexpr float kUnit = 128.f;
constexpr float kX0 = 8.f, kTop = 8.f, kBottom = 120.f, kPW = 240.f, kPH = 112.f;
constexpr float kLineWidth = 2.f;
const NVGcolor kInk = nvgRGBAf(0.2f, 0.4f, 1.f, 1.f);

bool sameColor(const NVGcolor& a, const NVGcolor& b)
{
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f &&
           std::abs(a.a - b.a) < 1e-4f;
}

NVGcolor alphaTimes(NVGcolor c, float a)
{
    c.a *= a;
    return c;
}

struct EnvelopePicture : ::testing::Test
{
    RecordingNanoVG rec{256.f, 128.f};
    kq::PropertyTree theme = kq::makeValueTree({{"mark", Value({kInk.r, kInk.g, kInk.b, kInk.a})}});

    std::unique_ptr<EnvelopeDisplay> make(const Values& v, std::vector<kq::NamedValue> extra = {})
    {
        std::vector<kq::NamedValue> properties = {{"bounds", Value({3.f, 2.f, 2.f, 1.f})},
                                                  {"param", "env1"},
                                                  {"color", "mark"}};
        properties.insert(properties.end(), extra.begin(), extra.end());
        auto display = std::make_unique<EnvelopeDisplay>(properties);
        display->setupParams();
        const std::pair<const char*, float> values[] = {
            {"set_param/env1/delay", v.delay},     {"set_param/env1/attack", v.attack},
            {"set_param/env1/decay", v.decay},     {"set_param/env1/sustain", v.sustain},
            {"set_param/env1/release", v.release}, {"set_param/env1/repeat", v.repeat}};
        for (const auto& [address, value] : values)
            display->handleMessage(Message(Path(address), Value(value), 4), nullptr);
        return display;
    }
    const std::vector<RecordedCall>& draw(EnvelopeDisplay& display, float unit = kUnit)
    {
        rec.clear();
        display.draw(rec.drawContext(kq::GUICoordinates{unit, {256.f, 128.f}, 1.f, {0.f, 0.f}}, &theme));
        return rec.calls();
    }
    std::vector<RecordedCall> calls(RecordedCall::Kind kind, NVGcolor color)
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : rec.calls())
            if (c.kind == kind && sameColor(c.paint.innerColor, color)) out.push_back(c);
        return out;
    }
    std::vector<RecordedCall> fills() { return calls(RecordedCall::Kind::fill, alphaTimes(kInk, 0.15f)); }
    std::vector<RecordedCall> outlines() { return calls(RecordedCall::Kind::stroke, kInk); }
    std::vector<RecordedCall> markers() { return calls(RecordedCall::Kind::stroke, alphaTimes(kInk, 0.4f)); }

    static float x(float seconds, float span) { return kX0 + seconds / span * kPW; }
    // The points of a path (fill fan vertices: the flattened outline itself).
    static std::vector<NVGvertex> points(const RecordedCall& call)
    {
        std::vector<NVGvertex> out;
        for (const auto& p : call.paths)
            out.insert(out.end(), p.fill.begin(), p.fill.end());
        return out;
    }
    static bool hasPoint(const std::vector<NVGvertex>& pts, float px, float py, float tol = 0.01f)
    {
        for (const NVGvertex& v : pts)
            if (std::abs(v.x - px) < tol && std::abs(v.y - py) < tol) return true;
        return false;
    }
    // The leftmost point at height y.
    static float leftmostAt(const std::vector<NVGvertex>& pts, float y)
    {
        float best = 1e9f;
        for (const NVGvertex& v : pts)
            if (std::abs(v.y - y) < 1e-3f) best = std::min(best, v.x);
        return best;
    }
};

TEST_F(EnvelopePicture, PlainShapeIsOneClosedFillAndOutlineWithThreeMarkers)
{
    auto display = make({0.f, 0.0002f, 1.f, 0.5f, 1.f, 0.f});
    draw(*display);
    constexpr float T = 2.0305f;
    const float ys = kTop + 0.5f * kPH;

    ASSERT_EQ(fills().size(), 1u);
    const RecordedCall fill = fills()[0];
    const std::vector<NVGvertex> pts = points(fill);
    EXPECT_NEAR(fill.bounds[0], kX0, 1e-3f);
    EXPECT_NEAR(fill.bounds[1], kTop, 1e-3f);
    EXPECT_NEAR(fill.bounds[2], kX0 + kPW, 1e-3f);
    EXPECT_NEAR(fill.bounds[3], kBottom, 1e-3f);
    // The attack peak at 0.0003/2.0305 of the plot width.
    EXPECT_NEAR(leftmostAt(pts, kTop), x(0.0003f, T), 1e-3f);
    // The sustain plateau from the end of the decay to one second later.
    EXPECT_NEAR(leftmostAt(pts, ys), x(0.5004f, T), 1e-3f);
    EXPECT_TRUE(hasPoint(pts, x(1.5004f, T), ys));
    // The release ends on the baseline at 2.0005 s.
    EXPECT_TRUE(hasPoint(pts, x(2.0005f, T), kBottom));

    // The outline strokes the same closed path.
    ASSERT_EQ(outlines().size(), 1u);
    EXPECT_EQ(outlines()[0].paths.size(), 1u);
    EXPECT_TRUE(outlines()[0].paths[0].closed);
    EXPECT_FLOAT_EQ(outlines()[0].strokeWidth, kLineWidth);

    const std::vector<RecordedCall> marks = markers();
    ASSERT_EQ(marks.size(), 3u);
    const float xs[] = {x(0.0003f, T), x(0.5004f, T), x(1.5004f, T)};
    const float tops[] = {kTop, ys, ys};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(marks[i].strokeWidth, kLineWidth / 2);
        const auto b = marks[i].vertexBounds();
        EXPECT_NEAR((b[0] + b[2]) / 2, xs[i], 1e-3f);
        EXPECT_NEAR(b[1], tops[i], 0.6f);
        EXPECT_NEAR(b[3], kBottom, 0.6f);
    }
    // No repeat: no bracket.
    EXPECT_EQ(calls(RecordedCall::Kind::stroke, kInk).size(), 1u);
}

TEST_F(EnvelopePicture, MarkersFollowTheJoints)
{
    const struct
    {
        const char* name;
        Values values;
        bool dar;
        size_t markers;
    } cases[] = {
        {"sustain 1: the flat decay has no marker", {0.f, 0.1f, 1.f, 1.f, 1.f, 0.f}, false, 2},
        {"sustain just below 1 keeps it", {0.f, 0.1f, 1.f, 0.99f, 1.f, 0.f}, false, 3},
        {"DAR has no decay marker", {0.f, 0.1f, 1.f, 0.6f, 1.f, 0.f}, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto display = make(c.values, {{"dar", c.dar ? 1 : 0}});
        draw(*display);
        EXPECT_EQ(markers().size(), c.markers);
    }
}

TEST_F(EnvelopePicture, InfiniteReleaseRunsTheSustainToTheRightEdge)
{
    auto display = make({0.f, 0.0002f, 1.f, 0.5f, 60.01f, 0.f});
    draw(*display);
    constexpr float T = 2.0304f;
    const float ys = kTop + 0.5f * kPH;
    const float x3 = x(0.5004f, T);

    ASSERT_EQ(fills().size(), 1u);
    const std::vector<NVGvertex> pts = points(fills()[0]);
    EXPECT_TRUE(hasPoint(pts, kX0 + kPW, ys));
    EXPECT_TRUE(hasPoint(pts, kX0 + kPW, kBottom));
    // Between the end of the decay and the right edge the fill's top is the
    // sustain level: no release curve.
    for (const NVGvertex& v : pts)
    {
        if (v.x > x3 + 0.5f && v.x < kX0 + kPW - 0.5f)
        {
            EXPECT_NEAR(v.y, ys, 1e-3f) << v.x;
        }
    }

    // The outline: the open curve and a separate baseline.
    ASSERT_EQ(outlines().size(), 1u);
    const RecordedCall outline = outlines()[0];
    ASSERT_EQ(outline.paths.size(), 2u);
    EXPECT_FALSE(outline.paths[0].closed);
    EXPECT_FALSE(outline.paths[1].closed);
    const auto base = outline.paths[1].stroke;
    ASSERT_FALSE(base.empty());
    for (const NVGvertex& v : base)
        EXPECT_NEAR(v.y, kBottom, kLineWidth / 2 + 1e-3f);
}

TEST_F(EnvelopePicture, RepeatDrawsASecondAttackAndABracketOverOnePeriod)
{
    // P = 0.5, A = D = 0.0501, H = 0.3998, T = 0.7352.
    auto display = make({0.f, 0.05f, 0.1f, 0.5f, 1.f, 2.f});
    draw(*display);
    constexpr float T = 0.7352f;
    const float ys = kTop + 0.5f * kPH;

    ASSERT_EQ(fills().size(), 1u);
    const std::vector<NVGvertex> pts = points(fills()[0]);
    // Back to the top from the sustain level after one period, at 0.5501 s,
    // then down to the sustain again at 0.6002 s, held to the edge.
    EXPECT_TRUE(hasPoint(pts, x(0.0501f, T), kTop));
    EXPECT_TRUE(hasPoint(pts, x(0.5f, T), ys));
    EXPECT_TRUE(hasPoint(pts, x(0.5501f, T), kTop));
    EXPECT_TRUE(hasPoint(pts, x(0.6002f, T), ys));
    EXPECT_TRUE(hasPoint(pts, kX0 + kPW, ys));

    // The outline and the bracket are both in the line colour.
    const std::vector<RecordedCall> strokes = outlines();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].paths.size(), 2u);
    const RecordedCall& bracket = strokes[1];
    EXPECT_FLOAT_EQ(bracket.strokeWidth, 2 * kLineWidth);
    const auto b = bracket.vertexBounds();
    const float half = kLineWidth; // half the bracket's width
    EXPECT_NEAR(b[0], x(0.f, T) - half, 0.01f);
    EXPECT_NEAR(b[2], x(0.5f, T) + half, 0.01f);
    EXPECT_NEAR(b[1], kBottom - 0.15f * kPH, 0.01f);
    EXPECT_NEAR(b[3], kBottom + half, 0.01f);
}

TEST_F(EnvelopePicture, BracketStartsAfterTheDelayAndSpansAtLeastTheRise)
{
    // Rise (0.6002 s) longer than the 0.1 s period: the bracket spans the rise.
    // T = 0.2 + 0.6002 + 0.6002 + 0.15005 + 0.01 = 1.56045
    auto display = make({0.2f, 0.3f, 0.6f, 0.5f, 1.f, 10.f});
    draw(*display);
    constexpr float T = 1.56045f;
    const std::vector<RecordedCall> strokes = outlines();
    ASSERT_EQ(strokes.size(), 2u);
    const auto b = strokes[1].vertexBounds();
    EXPECT_NEAR(b[0], x(0.2f, T) - kLineWidth, 0.01f);
    EXPECT_NEAR(b[2], x(0.8002f, T) + kLineWidth, 0.01f);
}

// The bracket spans one period of the rate as drawn: rates below 0.25 Hz show
// the four-second period of the slowest drawn rate, rates above 220 Hz that
// of the fastest; a DAR display shows the bracket without repeating.
TEST_F(EnvelopePicture, BracketSpansThePeriodOfTheDrawnRate)
{
    const struct
    {
        const char* name;
        float repeat;
        bool dar;
        float period, span; // seconds
    } cases[] = {
        // H = P - 0.0002; T = P + 0.0002 + 0.25·P + 0.01 for zero times.
        {"2 Hz", 2.f, false, 0.5f, 0.6352f},
        {"slowest drawn rate", 0.25f, false, 4.f, 5.0102f},
        {"below the slowest rate", 0.1f, false, 4.f, 5.0102f},
        {"fastest drawn rate", 220.f, false, 1.f / 220.f, 0.0158818f},
        {"above the fastest rate", 1000.f, false, 1.f / 220.f, 0.0158818f},
        // DAR, sustain 0: no hold. T = 0.0001 + 0 + 0 + 0.0001 + 0.03
        {"DAR keeps the bracket", 0.1f, true, 4.f, 0.0302f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto display = make({0.f, 0.f, 0.f, 0.f, 0.f, c.repeat}, {{"dar", c.dar ? 1 : 0}});
        draw(*display);
        const std::vector<RecordedCall> strokes = outlines();
        ASSERT_EQ(strokes.size(), 2u); // the outline, then the bracket
        const RecordedCall& bracket = strokes[1];
        EXPECT_FLOAT_EQ(bracket.strokeWidth, 2 * kLineWidth);
        const auto b = bracket.vertexBounds();
        EXPECT_NEAR(b[0], x(0.f, c.span) - kLineWidth, 0.01f);
        EXPECT_NEAR(b[2], x(c.period, c.span) + kLineWidth, 0.05f);
    }
}

TEST_F(EnvelopePicture, ColourAndOpacity)
{
    const struct
    {
        const char* name;
        std::vector<kq::NamedValue> properties;
        NVGcolor line;
    } cases[] = {
        {"theme key", {}, kInk},
        {"opacity halves every alpha", {{"opacity", 0.5f}}, alphaTimes(kInk, 0.5f)},
        {"RGBA array", {{"color", Value({1.f, 0.f, 0.f, 0.8f})}}, nvgRGBAf(1.f, 0.f, 0.f, 0.8f)},
        {"opacity above 1 is 1", {{"opacity", 7.f}}, kInk},
        {"opacity not a number is 1", {{"opacity", kNaN}}, kInk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto display = make({0.f, 0.1f, 0.1f, 0.5f, 0.5f, 2.f}, c.properties);
        draw(*display);
        EXPECT_EQ(calls(RecordedCall::Kind::fill, alphaTimes(c.line, 0.15f)).size(), 1u);
        EXPECT_EQ(calls(RecordedCall::Kind::stroke, c.line).size(), 2u); // outline and bracket
        EXPECT_EQ(calls(RecordedCall::Kind::stroke, alphaTimes(c.line, 0.4f)).size(), 3u);
        EXPECT_EQ(rec.calls().size(), 6u);
    }
    const struct
    {
        const char* name;
        std::vector<kq::NamedValue> properties;
    } invisible[] = {
        {"key the theme lacks", {{"color", "no_such_colour"}}},
        {"not a colour", {{"color", 3}}},
        {"no colour", {{"color", Value()}}},
        {"opacity below 0 is 0", {{"opacity", -1.f}}},
    };
    for (const auto& c : invisible)
    {
        SCOPED_TRACE(c.name);
        auto display = make({0.f, 0.1f, 0.1f, 0.5f, 0.5f, 2.f}, c.properties);
        draw(*display);
        for (const RecordedCall& call : rec.calls())
            EXPECT_EQ(call.paint.innerColor.a, 0.f);
    }
}

// Any odd value, in any field, in both modes, draws a finite picture inside
// the widget (the bracket of a DAR display may reach past the right edge,
// where the view's scissor cuts it).
TEST_F(EnvelopePicture, OddValuesDrawInsideTheWidget)
{
    const float odd[] = {kNaN, -1.f, -1e30f, 1e30f, kInf, -kInf, 3.4e38f};
    for (int field = 0; field < 6; ++field)
        for (float v : odd)
            for (bool dar : {false, true})
            {
                Values values{0.1f, 0.2f, 0.3f, 0.5f, 0.4f, 3.f};
                float* fields[] = {&values.delay,   &values.attack,  &values.decay,
                                   &values.sustain, &values.release, &values.repeat};
                *fields[field] = v;
                SCOPED_TRACE(testing::Message() << "field " << field << " value " << v << " dar " << dar);
                auto display = make(values, {{"dar", dar ? 1 : 0}});
                draw(*display);
                ASSERT_FALSE(rec.calls().empty());
                for (size_t i = 0; i < rec.calls().size(); ++i)
                {
                    const auto b = rec.calls()[i].vertexBounds();
                    for (float c : b)
                        ASSERT_TRUE(std::isfinite(c));
                    const bool darBracket = dar && i + 1 == rec.calls().size();
                    EXPECT_GE(b[0], -kLineWidth);
                    EXPECT_GE(b[1], -kLineWidth);
                    if (!darBracket)
                    {
                        EXPECT_LE(b[2], 256.f + kLineWidth);
                    }
                    EXPECT_LE(b[3], 128.f + kLineWidth);
                }
            }
}

// Geometry that is not a number, too small for the margins or enormous: no
// call, or only finite ones; the frame always finishes.
TEST_F(EnvelopePicture, OddGeometryDrawsNothingOrFinite)
{
    const struct
    {
        const char* name;
        Value bounds;
        float unit;
        bool drawsSomething;
    } cases[] = {
        {"unit not a number", Value({0.f, 0.f, 2.f, 1.f}), kNaN, false},
        {"bounds not a number", Value({0.f, 0.f, kNaN, 1.f}), kUnit, false},
        {"no bounds", Value(), kUnit, false},
        {"zero unit", Value({0.f, 0.f, 2.f, 1.f}), 0.f, false},
        {"negative size", Value({0.f, 0.f, -2.f, 1.f}), kUnit, false},
        {"infinite unit", Value({0.f, 0.f, 2.f, 1.f}), kInf, false},
        {"huge unit", Value({0.f, 0.f, 2.f, 1.f}), 1e30f, true},
        {"huge bounds", Value({0.f, 0.f, 1e30f, 1e30f}), kUnit, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto display = make({0.f, 0.1f, 0.1f, 0.5f, 0.5f, 2.f});
        display->setProperty(Path("bounds"), c.bounds);
        draw(*display, c.unit);
        EXPECT_EQ(!rec.calls().empty(), c.drawsSomething);
        for (const RecordedCall& call : rec.calls())
            for (float b : call.vertexBounds())
                EXPECT_TRUE(std::isfinite(b));
    }
}

TEST_F(EnvelopePicture, AValueThatIsNotANumberIsReportedOnce)
{
    std::vector<std::string> lines;
    kq::setWidgetLog([&](const char* text) { lines.emplace_back(text); });
    auto fine = make({0.f, 0.1f, 0.1f, 0.5f, 61.f, 0.f}); // an infinite release is legal
    draw(*fine);
    EXPECT_TRUE(lines.empty());
    auto display = make({0.f, kNaN, 0.1f, 0.5f, 0.5f, 0.f});
    draw(*display);
    draw(*display);
    display->handleMessage(Message(Path("set_param/env1/decay"), Value(kInf), 4), nullptr);
    draw(*display);
    kq::setWidgetLog({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("EnvelopeDisplay"), std::string::npos);
}

TEST_F(EnvelopePicture, LeavesTheDrawingStateAsItFoundIt)
{
    auto display = make({0.f, 0.1f, 0.1f, 0.5f, 0.5f, 2.f});
    nvgStrokeWidth(rec.vg(), 7.f);
    nvgStrokeColor(rec.vg(), nvgRGBAf(0.f, 1.f, 0.f, 1.f));
    display->draw(rec.drawContext(kq::GUICoordinates{kUnit, {256.f, 128.f}, 1.f, {0.f, 0.f}}, &theme));
    nvgBeginPath(rec.vg());
    nvgMoveTo(rec.vg(), 0.f, 0.f);
    nvgLineTo(rec.vg(), 10.f, 0.f);
    nvgStroke(rec.vg());
    const RecordedCall& probe = rec.calls().back();
    EXPECT_FLOAT_EQ(probe.strokeWidth, 7.f);
    EXPECT_TRUE(sameColor(probe.paint.innerColor, nvgRGBAf(0.f, 1.f, 0.f, 1.f)));
}

} // namespace
