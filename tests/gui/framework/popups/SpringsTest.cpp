#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "gui/framework/popups/Springs.h"

using namespace kq;

namespace
{
// x'' = -w² x - 2 z w x', integrated with RK4 from (x0, u0) to time t.
double integrateSpring(double x0, double u0, double t, double w, double z)
{
    const int steps = 20000;
    const double h = t / steps;
    double x = x0, u = u0;
    auto acc = [&](double px, double pu) { return -w * w * px - 2 * z * w * pu; };
    for (int i = 0; i < steps; ++i)
    {
        const double k1x = u, k1u = acc(x, u);
        const double k2x = u + h / 2 * k1u, k2u = acc(x + h / 2 * k1x, u + h / 2 * k1u);
        const double k3x = u + h / 2 * k2u, k3u = acc(x + h / 2 * k2x, u + h / 2 * k2u);
        const double k4x = u + h * k3u, k4u = acc(x + h * k3x, u + h * k3u);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        u += h / 6 * (k1u + 2 * k2u + 2 * k3u + k4u);
    }
    return x;
}
} // namespace

// The closed form is the motion of a damped spring (checked against a
// numerical solution of its equation) for the popups' constants and others.
TEST(Springs, OffsetSolvesTheSpringEquation)
{
    struct Case
    {
        float x, u, t, w, z;
    };
    for (const Case c : {Case{1.f, 0.f, 0.1f, 20.f, 0.9f}, Case{-0.5f, 3.f, 0.25f, 20.f, 0.9f},
                         Case{2.f, -1.f, 0.4f, 12.f, 0.3f}, Case{1.f, 1.f, 0.3f, 8.f, 0.f}})
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.u << " " << c.t << " " << c.w << " " << c.z);
        EXPECT_NEAR(springOffset(c.x, c.u, c.t, c.w, c.z), integrateSpring(c.x, c.u, c.t, c.w, c.z),
                    1e-4);
    }
    EXPECT_FLOAT_EQ(springOffset(0.7f, 5.f, 0.f, 20.f, 0.9f), 0.7f);
}

// A damping of 1 or more is taken as 0.999, so the curves stay finite.
TEST(Springs, DampingOfOneOrMoreStaysFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float z : {0.999f, 1.f, 1.5f, 100.f, inf, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(z);
        const float x = springOffset(1.f, 0.5f, 0.2f, 20.f, z);
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_EQ(x, springOffset(1.f, 0.5f, 0.2f, 20.f, 0.999f));
        EXPECT_TRUE(std::isfinite(springOvershoot(z)));
        EXPECT_FLOAT_EQ(springDecay(0.2f, 20.f, z), std::exp(-0.999f * 20.f * 0.2f));
    }
    // No frequency: the spring does not pull; the offset drifts with its velocity.
    EXPECT_FLOAT_EQ(springOffset(1.f, 2.f, 0.5f, 0.f, 0.9f), 2.f);
    // Negative damping is taken as 0: an undamped oscillation, not a growing one.
    EXPECT_FLOAT_EQ(springOffset(1.f, 0.f, 0.3f, 10.f, -0.5f), std::cos(3.f));
}

TEST(Springs, DecayOvershootAndPerComponentOffset)
{
    EXPECT_FLOAT_EQ(springDecay(0.1f, 20.f, 0.9f), std::exp(-1.8f));
    const float z = 0.9f;
    EXPECT_FLOAT_EQ(springOvershoot(z),
                    std::exp(-std::numbers::pi_v<float> * z / std::sqrt(1.f - z * z)));
    EXPECT_FLOAT_EQ(springOvershoot(0.f), 1.f);
    const Vec2 v = springOffset2(Vec2(1.f, -2.f), Vec2(0.f, 3.f), 0.05f, 20.f, 0.9f);
    EXPECT_FLOAT_EQ(v.x(), springOffset(1.f, 0.f, 0.05f, 20.f, 0.9f));
    EXPECT_FLOAT_EQ(v.y(), springOffset(-2.f, 3.f, 0.05f, 20.f, 0.9f));
}
