#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/popups/AnimationTree.h"

using namespace kq;

namespace
{
// Records every step fraction and done call of named animations, in order.
struct Log
{
    std::vector<std::string> events;

    Animation::StepFunction step(std::string name)
    {
        return [this, name](float f) { events.push_back(name + " " + std::to_string(f)); };
    }
    Animation::DoneFunction done(std::string name)
    {
        return [this, name] { events.push_back(name + " done"); };
    }
};

std::string frac(const char* name, float f) { return std::string(name) + " " + std::to_string(f); }
} // namespace

TEST(AnimationTree, NonRepeatingAnimationEndsOnceWithItsDoneCallback)
{
    Log log;
    AnimationTree tree;
    tree.slotAt("flash_panel") =
        std::make_unique<Animation>(250, log.step("a"), log.done("a"), false, true);
    for (int i = 0; i < 5; ++i)
        tree.tick(100);
    const std::vector<std::string> expected{frac("a", 0.4f), frac("a", 0.8f), frac("a", 1.f),
                                            "a done"};
    EXPECT_EQ(log.events, expected);
    const Animation* a = tree.find("flash_panel");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->running);
    EXPECT_EQ(a->elapsed, 250);
}

// A repeating animation subtracts its duration once per tick, so a tick longer
// than the duration gives a fraction above 1.
TEST(AnimationTree, RepeatingAnimationWrapsOncePerTick)
{
    Log log;
    AnimationTree tree;
    tree.slotAt("r") = std::make_unique<Animation>(83, log.step("r"), log.done("r"), true, true);
    tree.tick(100);
    tree.slotAt("s") = std::make_unique<Animation>(83, log.step("s"), log.done("s"), true, true);
    tree.find("r")->running = false; // a stopped one keeps its elapsed time
    tree.tick(200);
    const std::vector<std::string> expected{frac("r", 17.f / 83.f), frac("s", 117.f / 83.f)};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(tree.find("r")->elapsed, 17);
    EXPECT_TRUE(tree.find("s")->running);
}

TEST(AnimationTree, ParentsTickBeforeChildren)
{
    Log log;
    AnimationTree tree;
    tree.slotAt("a/b") = std::make_unique<Animation>(100, log.step("a/b"), nullptr, false, true);
    tree.slotAt("a") = std::make_unique<Animation>(100, log.step("a"), nullptr, false, true);
    tree.slotAt("a/b/c"); // an empty slot is skipped
    tree.tick(50);
    const std::vector<std::string> expected{frac("a", 0.5f), frac("a/b", 0.5f)};
    EXPECT_EQ(log.events, expected);
}

// The two halves of a page slide: the first one's done callback starts the
// second, which then runs from its start; replacing a slot deletes the old animation.
TEST(AnimationTree, DoneCallbackStartsTheNextAnimation)
{
    Log log;
    AnimationTree tree;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    tree.slotAt("menu_page2") = std::make_unique<Animation>(
        250, [&log, token](float f) { log.events.push_back(frac("second", f)); }, nullptr, false,
        false);
    token.reset();
    tree.slotAt("menu_page") = std::make_unique<Animation>(
        83, log.step("first"), [&tree] { tree.slotAt("menu_page2")->running = true; }, false,
        true);
    tree.tick(50);
    EXPECT_TRUE(tree.isRunning("menu_page"));
    EXPECT_FALSE(tree.isRunning("menu_page2"));
    tree.tick(50);
    EXPECT_FALSE(tree.isRunning("menu_page"));
    EXPECT_TRUE(tree.isRunning("menu_page2"));
    tree.tick(125);
    // Whether the second half also moved in the tick that started it depends
    // only on the names' order; it always ends at 1 after its full time.
    EXPECT_EQ(log.events.front(), frac("first", 50.f / 83.f));
    EXPECT_EQ(log.events.back(), frac("second", tree.find("menu_page2")->elapsed / 250.f));

    EXPECT_FALSE(alive.expired());
    tree.slotAt("menu_page2") = std::make_unique<Animation>(10, log.step("x"), nullptr, false, false);
    EXPECT_TRUE(alive.expired());
}

// A callback may replace its own animation: the old one stays alive until
// tick is done with it (this crashed under the address sanitizer otherwise).
TEST(AnimationTree, CallbackMayReplaceItsOwnAnimation)
{
    AnimationTree tree;
    int restarts = 0;
    float afterRestart = 0.f;
    std::vector<float> seen;
    std::function<void()> restart;
    restart = [&] {
        ++restarts;
        auto big = std::make_shared<std::vector<float>>(64, 1.f); // captured state to destroy
        tree.slotAt("bounce") = std::make_unique<Animation>(
            20, [&seen, big](float f) { seen.push_back(f * (*big)[0]); },
            [&restart, &afterRestart, big]
            {
                restart();
                afterRestart += (*big)[0]; // the callback's own captures are still alive
            },
            false, true);
    };
    restart();
    for (int i = 0; i < 5; ++i)
        tree.tick(20);
    EXPECT_EQ(restarts, 6);
    EXPECT_EQ(seen, std::vector<float>(5, 1.f));
    EXPECT_EQ(afterRestart, 5.f);

    // Replaced from its step callback too.
    tree.slotAt("step") = std::make_unique<Animation>(
        100,
        [&tree](float) {
            tree.slotAt("step") = std::make_unique<Animation>(100, nullptr, nullptr, false, false);
        },
        nullptr, false, true);
    tree.tick(10);
    EXPECT_FALSE(tree.find("step")->running);
}

TEST(AnimationTree, LookupCreatesNothing)
{
    AnimationTree tree;
    EXPECT_EQ(tree.find("menu_page"), nullptr);
    EXPECT_FALSE(tree.isRunning("menu_page"));
    EXPECT_EQ(tree.find("a/b"), nullptr);
    EXPECT_TRUE(tree.nodes().children().empty());
    tree.slotAt("a/b");
    EXPECT_EQ(tree.find("a/b"), nullptr); // a slot without an animation
    EXPECT_EQ(tree.nodes().children().size(), 1u);
}

TEST(AnimationTree, AddNodesAlongPath)
{
    AnimationTree tree;
    auto& node = tree.addNodesAlongPath(Path("x/y"),
                                        std::make_unique<Animation>(10, nullptr, nullptr, 0, 1));
    EXPECT_EQ(node.getValue().get(), tree.find("x/y"));
    EXPECT_EQ(tree.find("x"), nullptr);
    auto& root = tree.addNodesAlongPath(Path(), std::make_unique<Animation>(10, nullptr, nullptr, 0, 1));
    EXPECT_EQ(&root, &tree.nodes());
    EXPECT_FALSE(root.getValue());
}

// Durations below 1 ms and missing step callbacks are harmless.
TEST(AnimationTree, DegenerateAnimationsAreSafe)
{
    AnimationTree tree;
    std::vector<float> seen;
    bool done = false;
    tree.slotAt("zero") = std::make_unique<Animation>(
        0, [&](float f) { seen.push_back(f); }, [&] { done = true; }, false, true);
    tree.slotAt("nostep") = std::make_unique<Animation>(10, nullptr, nullptr, true, true);
    tree.tick(0);
    tree.tick(16);
    EXPECT_EQ(seen, (std::vector<float>{0.f, 1.f}));
    EXPECT_TRUE(done);
    EXPECT_EQ(tree.find("zero")->duration, 1);
}
