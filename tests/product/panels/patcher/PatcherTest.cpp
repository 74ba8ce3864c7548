// The patch-cord editor: the matrix it accepts and sends with its gesture
// flags, new cords drawn out of the input jacks, selection, re-plugging and
// deleting cords on the strip, cord layout, and what it draws.
#include "product/panels/patcher/Patcher.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/framework/drawing/PropertyReaders.h"
#include "product/panels/patcher/PatcherInput.h"
#include "product/panels/patcher/TrigInput.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
using Matrix = Patcher::Matrix;

// The strip: 10 × 1.5 units at y = 3 of the view. Input jack n (1 ... 16)
// sits in the row above it, output jack j (1 ... 48) in the row below.
constexpr float kStripY = 3.f;
// The strip's top is at y 3 and its bottom at 4.5, so its middle height is 3.75; the input rows at
// y 2.8 lie above that middle and the output rows at y 4.8 below it, and jackAnchor picks a jack's
// joining edge by that side.
constexpr float kStripH = 1.5f;
// Side of every jack box: input jack 1, centred at y 2.8, spans 2.715 to 2.885, which is where the
// 2.885 bottom-edge anchor in the layout checks comes from; output jacks span 4.715 to 4.885.
constexpr float kJack = 0.17f;

// Input jacks sit 0.6 units apart, so jack 1 is centred at (0.3, 2.8) and jack 16 at (9.3, 2.8),
// all within the strip's 10-unit width.
Vec2 inputCentre(int n)
{
    return {0.3f + 0.6f * static_cast<float>(n - 1), 2.8f};
}

// Output jacks sit 0.2 units apart, 0.03 wider than a jack, so jack 1 is at (0.1, 4.8) and jack 48
// at (9.5, 4.8) with no overlap between neighbours.
Vec2 outputCentre(int j)
{
    return {0.1f + 0.2f * static_cast<float>(j - 1), 4.8f};
}

// A kJack square centred on c, in the x, y, width, height order the bounds property uses.
Value boundsAround(Vec2 c)
{
    return Value({c.x() - kJack / 2.f, c.y() - kJack / 2.f, kJack, kJack});
}

// A distinct colour for each input jack lets the checks trace hilight and cord colours back to
// their source; jack 3 gives (0.15, 0.5, 0.85).
Value inputColor(int n)
{
    return rgba(0.05f * static_cast<float>(n), 0.5f, 1.f - 0.05f * static_cast<float>(n), 1.f);
}

// Each pair is (word, bit), that is (input index, output index) counted from 0, as cord(a, b)
// confirms; {2, 9} joins input jack 3 to output jack 10, and a repeated pair sets the same bit
// once.
Matrix matrixOf(std::initializer_list<std::pair<int, int>> bits)
{
    Matrix m{};
    for (const auto& [word, bit] : bits)
        m[word] |= uint64_t{1} << bit;
    return m;
}

// What one animation step sent; the flags start at -1 because a sent matrix carries 0 to 3, so -1
// can only mean nothing went out.
struct Sent
{
    Matrix words{};
    int flags{-1};
};

// Sixteen input jacks above and forty-eight output jacks below a patcher that covers the strip,
// registered with 1-based numbers.
class PatcherTest : public ::testing::Test
{
protected:
    // The fixture owns the jack widgets through ins and outs, and the patcher is handed only raw
    // pointers to them.
    PatcherTest()
    {
        for (int n = 1; n <= 16; ++n)
        {
            ins.push_back(std::make_unique<PatcherInput>(std::vector<NamedValue>{
                {"bounds", boundsAround(inputCentre(n))},
                {"patcher_in", Text(("patcher" + std::to_string(n)).c_str())},
                {"color", inputColor(n)}}));
            // Input jack n goes in at number n, which becomes index n - 1 in the patcher's vector
            // and in the matrix words.
            patcher.setInputWidget(n, ins.back().get());
        }
        for (int j = 1; j <= 48; ++j)
        {
            outs.push_back(std::make_unique<TrigInput>(std::vector<NamedValue>{
                {"bounds", boundsAround(outputCentre(j))},
                {"patcher_out", Text(("patcher" + std::to_string(j)).c_str())}}));
            // Output jack j maps to bit j - 1 of each word.
            patcher.setOutputWidget(j, outs.back().get());
        }
    }

    // Delivers a matrix as the engine would; the malformed cases show that flags 0, 1 and 3 are
    // refused, so a rebuild needs the processor-update flag.
    void receive(const Matrix& m, int flags = Message::kProcessorUpdate)
    {
        patcher.handleMessage(
            Message(Path("set_param/patcher_matrix"), Patcher::matrixValue(m), flags), nullptr);
    }

    // One animation step: the matrix it sent, or flags -1 when it sent nothing.
    Sent frame()
    {
        // Changes to the matrix leave the patcher only from animate, so each call drains at most
        // one pending send; a second call right after an edit returns nothing.
        const MessageList out = patcher.animate(16, DrawContext{});
        Sent s;
        if (out.empty()) return s;
        EXPECT_EQ(out.size(), 1u);
        EXPECT_EQ(addresses(out)[0], "set_param/patcher_matrix");
        // Sixty-four 8-byte words make the 512 bytes, and readMatrix must decode them for the
        // words to be compared.
        EXPECT_TRUE(Patcher::readMatrix(out[0].value, s.words)) << "a 512-byte blob";
        s.flags = out[0].flags;
        return s;
    }

    // Feeds the patcher what a PatcherInput sends during its gesture: the point in view units with
    // flags 1 for the press, 0 for a move and 2 for the release.
    void drag(int flags, Vec2 p)
    {
        patcher.handleMessage(Message(Path("do/drag"), Value({p.x(), p.y()}), flags), nullptr);
    }

    // Pointer events that land on the strip itself, in view coordinates, optionally with modifier
    // keys.
    MessageList pointer(const char* type, Vec2 p, int modifiers = 0)
    {
        return send(patcher, type, p.x(), p.y(), modifiers);
    }

    // A press and release at the same point, with no drag between them.
    void click(Vec2 p, int modifiers = 0)
    {
        pointer("down", p, modifiers);
        pointer("up", p, modifiers);
    }

    void deleteSelected() { patcher.handleMessage(Message(Path("do/delete_selected")), nullptr); }

    // The cord joining input index a to output index b (the first one).
    PatchCord* cord(int a, int b)
    {
        // Scans in the patcher's stacking order, so with duplicates it returns the front-most
        // match.
        for (auto& c : patcher.cords)
            if (c->input == a && c->output == b) return c.get();
        return nullptr;
    }

    // Cord geometry is kept relative to the strip's top-left corner; the strip starts at x 0, so
    // only y moves, e.g. local (1, 0.25) becomes (1, 3.25).
    static Vec2 view(Vec2 local) { return {local.x(), local.y() + kStripY}; }
    static Vec2 sourceEnd(const PatchCord& c) { return view(c.inputEndRect.center()); }
    static Vec2 destinationEnd(const PatchCord& c) { return view(c.outputEndRect.center()); }
    // The middle of the cord's horizontal run.
    static Vec2 onRun(const PatchCord& c)
    {
        // points[1] and points[2] are the run's two corners at the same height, so their midpoint
        // lies on the horizontal run of that cord.
        return view({(c.points[1].x() + c.points[2].x()) / 2.f, c.points[1].y()});
    }

    int hilight(const std::vector<std::unique_ptr<Widget>>& jacks, int n) const
    {
        // n is 1-based, like the jack numbering above.
        return jacks[n - 1]->valueAt("hilight").getIntValue();
    }
    // Numbers of the jacks whose hilight is on.
    static std::vector<int> lit(const std::vector<std::unique_ptr<Widget>>& jacks)
    {
        std::vector<int> n;
        for (size_t i = 0; i < jacks.size(); ++i)
            if (jacks[i]->flagAt("hilight")) n.push_back(static_cast<int>(i) + 1);
        // Numbers are reported 1-based so they match inputCentre and outputCentre.
        return n;
    }
    std::vector<PatchCord*> selected() const
    {
        std::vector<PatchCord*> s;
        for (const auto& c : patcher.cords)
            if (c->selected) s.push_back(c.get());
        return s;
    }

    // Declared before the jack vectors, so the patcher is built first and destroyed after them.
    Patcher patcher{{"bounds", Value({0.f, kStripY, 10.f, kStripH})}};
    std::vector<std::unique_ptr<Widget>> ins;
    std::vector<std::unique_ptr<Widget>> outs;
};

// ---- registration

TEST(PatcherRegistration, GrowsWithEmptyEntriesAndReplaces)
{
    // Registration without bounds or jacks of any kind, only bare widgets.
    Patcher p;
    Widget a, b, c;
    // Registering jack 3 first grows the vector to three entries, with the gaps left as nullptr.
    p.setInputWidget(3, &a);
    ASSERT_EQ(p.inputJacks.size(), 3u);
    EXPECT_EQ(p.inputJacks[0], nullptr);
    EXPECT_EQ(p.inputJacks[1], nullptr);
    EXPECT_EQ(p.inputJacks[2], &a);
    p.setInputWidget(1, &b);
    // A second registration at the same number replaces the earlier widget.
    p.setInputWidget(3, &c);
    EXPECT_EQ(p.inputJacks, (std::vector<Widget*>{&b, nullptr, &c}));
    p.setOutputWidget(64, &a);
    EXPECT_EQ(p.outputJacks.size(), 64u);

    // setupParams prints the registered counts, holes included, and registers no description for
    // patcher_matrix.
    testing::internal::CaptureStdout();
    p.setupParams();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Patcher ins:3 outs:64\n");
    EXPECT_EQ(p.params.findDescription(Path("patcher_matrix")), nullptr);
}

// ---- the matrix

TEST_F(PatcherTest, TheBlobIsLittleEndianWordsOneForEachInputJack)
{
    // Bits 0 and 47 of word 0, bit 6 of word 1, written byte by byte.
    uint8_t bytes[512]{};
    // Byte 0 bit 0 is word 0 bit 0, byte 5 bit 7 is word 0 bit 47, and byte 8 bit 6 is word 1 bit
    // 6, which fixes the words as little-endian and eight bytes long.
    bytes[0] = 0x01;
    bytes[5] = 0x80;
    bytes[8] = 0x40;
    patcher.handleMessage(Message(Path("set_param/patcher_matrix"), Value(bytes, 512), 4), nullptr);

    ASSERT_EQ(patcher.cords.size(), 3u);
    EXPECT_NE(cord(0, 0), nullptr);
    EXPECT_NE(cord(0, 47), nullptr);
    EXPECT_NE(cord(1, 6), nullptr);
    // Bits are read word by word from bit 0 upward, so the cord for word 1 bit 6 is created last
    // and placed in front.
    EXPECT_EQ(patcher.cords.front().get(), cord(1, 6)) << "the last bit read is in front";
    for (const auto& c : patcher.cords)
        EXPECT_EQ(c->points.size(), 4u);
    EXPECT_EQ(frame().flags, -1) << "a rebuild sends nothing back";

    // Nothing selected: the delete still sends the same 512 bytes, once, as
    // a single change.
    deleteSelected();
    // The deletion is held until the next animation step, which sends it with flags 3, begin and
    // end together.
    const MessageList out = patcher.animate(16, DrawContext{});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, Value(bytes, 512));
    EXPECT_EQ(out[0].flags, 3);
    EXPECT_TRUE(patcher.animate(16, DrawContext{}).empty());
}

TEST_F(PatcherTest, BitsOfJacksNotRegisteredShowNoCordAndAreDropped)
{
    // Word 20 names input jack 21 and bit 50 names output jack 51, and neither is registered, so
    // those two bits cannot be drawn.
    receive(matrixOf({{0, 3}, {20, 1}, {0, 50}, {15, 47}}));
    for (const auto& c : patcher.cords)
        if (c->input < 0 || c->output < 0)
        {
            EXPECT_TRUE(c->points.empty());
            EXPECT_EQ(c->input, -1);
            EXPECT_EQ(c->output, -1);
        }
    EXPECT_NE(cord(0, 3), nullptr);
    EXPECT_NE(cord(15, 47), nullptr);

    // A click where such a cord would lie finds nothing to select.
    click(view({0.f, 0.f}));
    EXPECT_TRUE(selected().empty());

    deleteSelected();
    const Sent s = frame();
    // The resent matrix keeps only the pairs whose jacks exist, so unregistered bits are dropped
    // from the engine's state.
    EXPECT_EQ(s.words, matrixOf({{0, 3}, {15, 47}}));
}

TEST_F(PatcherTest, MalformedOrEchoedMatricesChangeNothing)
{
    receive(matrixOf({{2, 9}}));
    PatchCord* before = patcher.cords.front().get();
    // Filled with 0xff, so any accepted slice would visibly replace the single cord.
    const std::vector<uint8_t> big(513, 0xff);
    const struct
    {
        const char* what;
        Value value;
        int flags;
    } cases[] = {
        {"511 bytes", Value(big.data(), 511), 4},
        {"513 bytes", Value(big.data(), 513), 4},
        {"empty blob", Value(big.data(), 0), 4},
        {"text", Value("!BLOB!AAAA"), 4},
        {"float array", Value({1.f, 2.f}), 4},
        {"undefined", Value(), 4},
        {"no processor flag", Value(big.data(), 512), 0},
        {"own gesture echo", Value(big.data(), 512), 3},
        {"gesture begin", Value(big.data(), 512), 1},
    };
    // Each case must leave the same cord object in place, store no parameter value and queue no
    // send.
    for (const auto& k : cases)
    {
        patcher.handleMessage(Message(Path("set_param/patcher_matrix"), k.value, k.flags), nullptr);
        ASSERT_EQ(patcher.cords.size(), 1u) << k.what;
        EXPECT_EQ(patcher.cords.front().get(), before) << k.what;
        EXPECT_FALSE(patcher.params.getRealValue(Path("patcher_matrix")))
            << k.what << ": not stored";
        EXPECT_EQ(frame().flags, -1) << k.what;
    }
}

TEST_F(PatcherTest, OtherMessagesAreStoredOrIgnoredAsByEveryWidget)
{
    // Other property and parameter addresses fall through to ordinary widget storage.
    patcher.handleMessage(Message(Path("set_prop/color"), rgba(1.f, 0.f, 0.f, 1.f)), nullptr);
    EXPECT_EQ(patcher.valueAt("color"), rgba(1.f, 0.f, 0.f, 1.f));
    patcher.handleMessage(Message(Path("set_param/osc/index"), Value(0.5f)), nullptr);
    EXPECT_EQ(patcher.params.getRealValue(Path("osc/index")), Value(0.5f));

    receive(matrixOf({{0, 0}}));
    // A selected cord would make any mistaken delete visible in the cord count.
    click(onRun(*cord(0, 0)));
    // Addresses that only share a prefix with do/drag or do/delete_selected, or extend them, must
    // neither start a drag nor delete.
    for (const char* address : {"do/other", "do", "do/delete_selected/x", "do/drag/x"})
    {
        patcher.handleMessage(Message(Path(address), Value({1.f, 1.f}), 1), nullptr);
        EXPECT_EQ(patcher.cords.size(), 1u) << address;
        EXPECT_FALSE(patcher.newCordDragging) << address;
        EXPECT_EQ(frame().flags, -1) << address;
    }
}

// ---- new cords out of the input jacks

TEST_F(PatcherTest, ANewCordIsSentWhileDrawnAndClosedAtTheRelease)
{
    // Pressing on input jack 3 creates a selected new cord from index 2 and lights that jack in
    // its own colour.
    drag(1, inputCentre(3));
    ASSERT_NE(patcher.newCord, nullptr);
    EXPECT_EQ(patcher.newCord->input, 2);
    EXPECT_TRUE(patcher.newCord->selected);
    EXPECT_EQ(lit(ins), (std::vector<int>{3}));
    EXPECT_EQ(ins[2]->valueAt("hilight_color"), inputColor(3));
    EXPECT_EQ(frame().flags, -1) << "nothing joined yet";

    // Over output 10 the cord is joined: the output lights in the source's colour and the first
    // send opens the gesture with flags 1.
    drag(0, outputCentre(10));
    EXPECT_EQ(lit(outs), (std::vector<int>{10}));
    EXPECT_EQ(outs[9]->valueAt("hilight_color"), inputColor(3));
    Sent s = frame();
    EXPECT_EQ(s.flags, 1);
    EXPECT_EQ(s.words, matrixOf({{2, 9}}));

    // Moving off every jack unjoins the cord, so the next send continues the gesture with flags 0
    // and an empty matrix.
    drag(0, {5.f, 4.f}); // off every jack
    EXPECT_TRUE(lit(outs).empty());
    s = frame();
    EXPECT_EQ(s.flags, 0);
    EXPECT_EQ(s.words, Matrix{});

    drag(0, outputCentre(10));
    EXPECT_EQ(frame().flags, 0);
    // The release on the output closes the gesture with flags 2 and leaves the cord as an ordinary
    // unselected one.
    drag(2, outputCentre(10));
    s = frame();
    EXPECT_EQ(s.flags, 2);
    EXPECT_EQ(s.words, matrixOf({{2, 9}}));
    EXPECT_FALSE(patcher.gestureOpen);
    EXPECT_TRUE(lit(ins).empty());
    EXPECT_TRUE(lit(outs).empty());
    ASSERT_EQ(patcher.cords.size(), 1u);
    EXPECT_FALSE(patcher.cords.front()->selected);
    EXPECT_EQ(patcher.newCord, nullptr);
    EXPECT_EQ(frame().flags, -1);
}

TEST_F(PatcherTest, ACordReleasedAwayFromEveryOutputDisappears)
{
    receive(matrixOf({{0, 0}}));
    const Matrix unchanged = matrixOf({{0, 0}});
    // Touched an output on the way: begin, then the closing flag 2.
    drag(1, inputCentre(3));
    drag(0, outputCentre(10));
    EXPECT_EQ(frame().flags, 1);
    drag(0, {5.f, 4.f});
    drag(2, {5.f, 4.2f});
    Sent s = frame();
    EXPECT_EQ(s.flags, 2);
    EXPECT_EQ(s.words, unchanged);
    EXPECT_EQ(patcher.cords.size(), 1u);

    // Never touched one: one unchanged matrix as a single change.
    drag(1, inputCentre(3));
    drag(0, {5.f, 4.f});
    EXPECT_EQ(frame().flags, -1);
    drag(2, {5.f, 4.f});
    s = frame();
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(s.words, unchanged);
    EXPECT_EQ(frame().flags, -1);
    EXPECT_EQ(patcher.cords.size(), 1u);
    EXPECT_TRUE(lit(ins).empty());
}

TEST_F(PatcherTest, ADuplicateNewCordIsRemovedAtTheRelease)
{
    // Input 3 to output 10 already exists, so the new cord drawn between the same jacks is a
    // duplicate.
    receive(matrixOf({{2, 9}}));
    PatchCord* older = patcher.cords.front().get();
    drag(1, inputCentre(3));
    drag(0, outputCentre(10));
    EXPECT_FALSE(patcher.newCord->unique);
    EXPECT_TRUE(lit(outs).empty()) << "a duplicate is not hilighted";
    // At the release the duplicate is removed and the older cord is unique again; the single bit
    // is unchanged.
    drag(2, outputCentre(10));
    ASSERT_EQ(patcher.cords.size(), 1u);
    EXPECT_EQ(patcher.cords.front().get(), older);
    EXPECT_TRUE(older->unique);
    frame();
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{2, 9}}));
}

TEST_F(PatcherTest, APressAwayFromTheInputJacksStartsNoCord)
{
    // A press away from the input jacks creates no cord, but newCordDragging still swallows the
    // rest of the gesture, so the later release over output 10 joins nothing.
    drag(1, {5.f, 4.f});
    EXPECT_EQ(patcher.newCord, nullptr);
    EXPECT_TRUE(patcher.newCordDragging);
    drag(0, outputCentre(10));
    drag(2, outputCentre(10));
    EXPECT_TRUE(patcher.cords.empty());
    EXPECT_FALSE(patcher.newCordDragging);
    EXPECT_EQ(frame().flags, -1);

    // A value that is not a float array is the view's origin: no jack there.
    patcher.handleMessage(Message(Path("do/drag"), Value("x"), 1), nullptr);
    EXPECT_EQ(patcher.newCord, nullptr);
    // Closes the gesture left open by the press above.
    drag(2, {0.f, 0.f});
}

TEST_F(PatcherTest, ASecondPressFinishesTheCordOfTheFirst)
{
    drag(1, inputCentre(3));
    drag(0, {5.f, 4.f});
    // A new press while a cord is still being drawn first drops that unjoined cord, then starts
    // one from jack 4, index 3.
    drag(1, inputCentre(4)); // the release of the first never came
    ASSERT_EQ(patcher.cords.size(), 1u) << "the half-drawn cord is gone";
    EXPECT_EQ(patcher.cords.front()->input, 3);
    EXPECT_EQ(lit(ins), (std::vector<int>{4}));
    drag(2, {5.f, 4.f});
    EXPECT_TRUE(patcher.cords.empty());
}

TEST_F(PatcherTest, AReceivedMatrixEndsADrag)
{
    drag(1, inputCentre(3));
    drag(0, outputCentre(10));
    // A matrix from the engine rebuilds the cords and cancels the drag in progress, clearing its
    // hilights.
    receive(matrixOf({{5, 5}}));
    EXPECT_EQ(patcher.newCord, nullptr);
    EXPECT_FALSE(patcher.newCordDragging);
    EXPECT_TRUE(lit(ins).empty());
    EXPECT_TRUE(lit(outs).empty());
    // Drag messages that arrive after the cancellation join nothing.
    drag(0, outputCentre(20));
    drag(2, outputCentre(20));
    ASSERT_EQ(patcher.cords.size(), 1u);
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{5, 5}}));
    EXPECT_TRUE(lit(outs).empty());
}

// ---- the pointer on the strip

TEST_F(PatcherTest, EveryEventIsAcknowledgedWhileEnabledAndNoneWhileDisabled)
{
    // The point (1, 3.5) lies on the strip, and every event type there, keys and scrolling
    // included, is answered with an empty ack.
    for (const char* type : {"down", "drag", "up", "scroll", "keydown"})
    {
        const MessageList out = pointer(type, {1.f, 3.5f});
        ASSERT_EQ(out.size(), 1u) << type;
        EXPECT_EQ(addresses(out)[0], "ack");
        EXPECT_FALSE(out[0].value);
        EXPECT_EQ(out[0].flags, 0);
    }

    receive(matrixOf({{0, 0}}));
    // Disabled, the strip ignores pointer events and selects nothing, but drag messages from the
    // jacks still add cords.
    patcher.setIntProperty(Path("enabled"), 0);
    EXPECT_TRUE(pointer("down", onRun(*cord(0, 0))).empty());
    EXPECT_TRUE(pointer("up", onRun(*cord(0, 0))).empty());
    EXPECT_TRUE(selected().empty());
    // The jacks still draw new cords.
    drag(1, inputCentre(1));
    drag(0, outputCentre(2));
    drag(2, outputCentre(2));
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{0, 0}, {0, 1}}));
}

TEST_F(PatcherTest, ClicksSelectShiftClicksToggle)
{
    receive(matrixOf({{0, 0}, {4, 20}, {9, 40}}));
    PatchCord* a = cord(0, 0);
    PatchCord* b = cord(4, 20);
    PatchCord* c = cord(9, 40);
    // A click selects only the cord under it and moves that cord to the front.
    click(onRun(*a));
    EXPECT_EQ(selected(), (std::vector<PatchCord*>{a}));
    EXPECT_EQ(patcher.cords.front().get(), a) << "a clicked cord comes to the front";
    // Shift toggles a cord in or out while leaving the others selected.
    click(onRun(*b), GUIEvent::kShift);
    click(onRun(*c), GUIEvent::kShift);
    EXPECT_EQ(selected().size(), 3u);
    click(onRun(*b), GUIEvent::kShift);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(c->selected);
    click(onRun(*b));
    EXPECT_EQ(selected(), (std::vector<PatchCord*>{b}));
    // A plain click away from every cord clears the whole selection.
    click({9.8f, 4.4f}); // empty space
    EXPECT_TRUE(selected().empty());
}

TEST_F(PatcherTest, RepeatedClicksWhereCordsCrossStepThroughThem)
{
    // Three cords out of one jack share the start of their run.
    receive(matrixOf({{0, 25}, {0, 26}, {0, 27}}));
    // All three cords start at input jack 1, so their runs share the height 0.25, and x 3 lies on
    // all three because their outputs sit at x 5.1 to 5.5.
    const Vec2 p = view({3.f, cord(0, 25)->points[1].y()});
    std::vector<PatchCord*> picks;
    for (int i = 0; i < 3; ++i)
    {
        click(p);
        const auto s = selected();
        ASSERT_EQ(s.size(), 1u);
        picks.push_back(s.front());
    }
    // Sorting and removing repeats leaves three entries only if three clicks picked three
    // different cords.
    std::sort(picks.begin(), picks.end());
    EXPECT_EQ(std::unique(picks.begin(), picks.end()) - picks.begin(), 3)
        << "each cord once, never the same twice in a row";
}

TEST_F(PatcherTest, AMarqueeSelectsTheCordsItTouches)
{
    receive(matrixOf({{0, 0}, {4, 20}, {9, 40}}));
    PatchCord* a = cord(0, 0);
    PatchCord* b = cord(4, 20);
    PatchCord* c = cord(9, 40);
    // Across the top of b's source segment only.
    const float xb = b->points[0].x();
    // A press on no cord and no cord end starts a marquee, which ends at the release.
    pointer("down", {xb - 0.1f, 3.05f});
    EXPECT_EQ(patcher.dragMode, Patcher::DragMode::marquee);
    pointer("drag", {xb + 0.1f, 3.1f});
    EXPECT_EQ(selected(), (std::vector<PatchCord*>{b}));
    pointer("up", {xb + 0.1f, 3.1f});
    EXPECT_EQ(patcher.dragMode, Patcher::DragMode::none);
    EXPECT_EQ(frame().flags, -1) << "a selection sends nothing";

    // With shift the selection grows.
    const float xc = c->points[0].x();
    // A shift marquee adds the cords it touches to those already selected.
    pointer("down", {xc - 0.05f, 3.02f}, GUIEvent::kShift);
    pointer("drag", {xc + 0.05f, 3.04f}, GUIEvent::kShift);
    EXPECT_TRUE(b->selected);
    EXPECT_TRUE(c->selected);
    EXPECT_FALSE(a->selected);
    pointer("up", {xc + 0.05f, 3.04f}, GUIEvent::kShift);
}

TEST_F(PatcherTest, DeleteRemovesTheSelectedCords)
{
    receive(matrixOf({{0, 0}, {4, 20}, {9, 40}}));
    click(onRun(*cord(0, 0)));
    click(onRun(*cord(9, 40)), GUIEvent::kShift);
    // Both selected cords go in one edit, sent with flags 3.
    deleteSelected();
    const Sent s = frame();
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(s.words, matrixOf({{4, 20}}));
    EXPECT_EQ(patcher.cords.size(), 1u);
}

TEST_F(PatcherTest, ASourceEndReplugsOrDeletesTheCord)
{
    receive(matrixOf({{2, 9}, {0, 0}}));
    PatchCord* c = cord(2, 9);
    click(onRun(*c));
    // A press on the source end of a selected cord grabs it for re-plugging into another input
    // jack.
    pointer("down", sourceEnd(*c));
    EXPECT_EQ(patcher.dragMode, Patcher::DragMode::inputEnds);
    // While the end is over input jack 5 the matrix already shows the moved pair, opened with
    // flags 1.
    pointer("drag", inputCentre(5));
    EXPECT_EQ(lit(ins), (std::vector<int>{5}));
    Sent s = frame();
    EXPECT_EQ(s.flags, 1);
    EXPECT_EQ(s.words, matrixOf({{4, 9}, {0, 0}}));
    pointer("up", inputCentre(5));
    s = frame();
    EXPECT_EQ(s.flags, 2);
    EXPECT_EQ(s.words, matrixOf({{4, 9}, {0, 0}}));
    EXPECT_TRUE(lit(ins).empty());
    // After the release lastInput follows input, so later layout uses the new jack's height.
    EXPECT_EQ(c->input, 4);
    EXPECT_EQ(c->lastInput, 4);

    // Dropped away from every input jack: the cord goes.
    pointer("down", sourceEnd(*c));
    // (6, 2) is above the input row at y 2.8, so the end is over no jack and the cord is
    // unplugged.
    pointer("drag", {6.f, 2.f});
    EXPECT_EQ(c->input, -1);
    EXPECT_EQ(c->lastInput, 4) << "keeps the height of its run";
    pointer("up", {6.f, 2.f});
    s = frame();
    EXPECT_EQ(s.flags, 3) << "dropping the unplugged cord changes the matrix as one edit";
    EXPECT_EQ(patcher.cords.size(), 1u);
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{0, 0}}));
}

TEST_F(PatcherTest, ADestinationEndMovesToAnotherOutput)
{
    receive(matrixOf({{2, 9}}));
    PatchCord* c = cord(2, 9);
    // An unselected cord's end is grabbed alone and selected.
    pointer("down", destinationEnd(*c));
    EXPECT_EQ(patcher.dragMode, Patcher::DragMode::outputEnds);
    EXPECT_TRUE(c->selected);
    pointer("drag", outputCentre(30));
    EXPECT_EQ(lit(outs), (std::vector<int>{30}));
    // The output hilight takes the colour of the cord's source jack, here jack 3.
    EXPECT_EQ(outs[29]->valueAt("hilight_color"), inputColor(3));
    pointer("up", outputCentre(30));
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{2, 29}}));
    EXPECT_TRUE(lit(outs).empty());
}

TEST_F(PatcherTest, APressOnAnEndWithoutMovingChangesNothing)
{
    receive(matrixOf({{2, 9}}));
    PatchCord* c = cord(2, 9);
    click(onRun(*c));
    // With no drag between press and release, the end stays plugged and nothing is sent.
    click(sourceEnd(*c));
    EXPECT_EQ(patcher.cords.size(), 1u);
    EXPECT_EQ(c->input, 2);
    EXPECT_EQ(frame().flags, -1);
}

TEST_F(PatcherTest, ADroppedEndIsJudgedByWhereItWasReleased)
{
    receive(matrixOf({{2, 9}}));
    // A marquee that starts at q...
    const Vec2 q{6.f, 3.2f};
    pointer("down", q);
    pointer("drag", {6.5f, 3.3f});
    pointer("up", {6.5f, 3.3f});
    // ...does not keep a source end dropped later exactly at q.
    PatchCord* c = cord(2, 9);
    click(onRun(*c));
    pointer("down", sourceEnd(*c));
    pointer("drag", q);
    pointer("up", q);
    // Dropped at q, the end is over no jack, so the cord is removed and the empty matrix is sent.
    EXPECT_TRUE(patcher.cords.empty());
    EXPECT_EQ(frame().words, Matrix{});
}

TEST_F(PatcherTest, AMoveOntoAnotherCordsJacksHidesTheMovedCord)
{
    // Inputs 1 and 2 both feed output 10.
    receive(matrixOf({{0, 9}, {1, 9}}));
    PatchCord* visible = cord(0, 9);
    PatchCord* moved = cord(1, 9);
    click(onRun(*moved));
    pointer("down", sourceEnd(*moved));
    // Moving the second cord's source onto input 1 makes it the same pair as the visible cord, so
    // it is flagged as a duplicate and hidden.
    pointer("drag", inputCentre(1));
    EXPECT_FALSE(moved->unique);
    EXPECT_TRUE(lit(ins).empty()) << "a duplicate is not hilighted";
    pointer("up", inputCentre(1));
    EXPECT_EQ(patcher.cords.size(), 2u) << "the release keeps it";
    // Two cords remain, but both stand for one bit, so the matrix holds a single pair.
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{0, 9}})) << "the old pair is gone";
    frame();

    // Deleting the visible cord takes its hidden twin with it, so the
    // engine is left with no routing the strip does not show.
    click(onRun(*visible));
    EXPECT_EQ(selected(), (std::vector<PatchCord*>{visible}));
    deleteSelected();
    EXPECT_TRUE(patcher.cords.empty());
    const Sent s = frame();
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(s.words, Matrix{});
}

TEST_F(PatcherTest, ReplugingTheVisibleCordAwayTakesItsHiddenTwin)
{
    receive(matrixOf({{0, 9}, {1, 9}}));
    PatchCord* visible = cord(0, 9);
    PatchCord* moved = cord(1, 9);
    click(onRun(*moved));
    pointer("down", sourceEnd(*moved));
    pointer("drag", inputCentre(1));
    pointer("up", inputCentre(1));

    click(onRun(*visible));
    ASSERT_TRUE(visible->selected);
    // Moving the visible cord's destination to output 12 also drops the twin that shared its old
    // pair, leaving only input 1 to output 12.
    pointer("down", destinationEnd(*visible));
    pointer("drag", outputCentre(12));
    pointer("up", outputCentre(12));
    ASSERT_EQ(patcher.cords.size(), 1u);
    EXPECT_EQ(patcher.cords.front().get(), visible);
    EXPECT_EQ(patcher.matrixWords(), matrixOf({{0, 11}}));
}

TEST_F(PatcherTest, GrabbedCordsDeletedMidDragAreForgotten)
{
    receive(matrixOf({{2, 9}}));
    PatchCord* c = cord(2, 9);
    click(onRun(*c));
    pointer("down", sourceEnd(*c));
    pointer("drag", {6.f, 2.f});
    // A delete during an end drag removes the grabbed cord and clears grabbedCords, so the later
    // moves touch nothing.
    deleteSelected();
    EXPECT_TRUE(patcher.grabbedCords.empty());
    pointer("drag", inputCentre(4));
    pointer("up", inputCentre(4));
    EXPECT_TRUE(patcher.cords.empty());

    drag(1, inputCentre(3));
    drag(0, outputCentre(4));
    // A delete while a new cord is drawn removes it and its hilights, and the rest of that jack
    // gesture adds nothing.
    deleteSelected();
    EXPECT_EQ(patcher.newCord, nullptr);
    EXPECT_TRUE(lit(ins).empty());
    EXPECT_TRUE(lit(outs).empty());
    drag(0, outputCentre(4));
    drag(2, outputCentre(4));
    EXPECT_TRUE(patcher.cords.empty());
}

// ---- layout

TEST_F(PatcherTest, JacksAreJoinedAtTheEdgeFacingTheStrip)
{
    // Anchors are in strip coordinates: the x of the jack's centre, and the edge that faces the
    // strip.
    const Vec2 above = patcher.jackAnchor(*ins[0]);
    EXPECT_NEAR(above.x(), 0.3f, 1e-5f);
    EXPECT_NEAR(above.y(), 2.885f - kStripY, 1e-5f) << "the bottom edge";
    const Vec2 below = patcher.jackAnchor(*outs[0]);
    EXPECT_NEAR(below.y(), 4.715f - kStripY, 1e-5f) << "the top edge";
    // At exactly the middle height a jack counts as below.
    Widget middle{{"bounds", Value({1.f, 3.5f, 0.2f, 0.5f})}};
    EXPECT_NEAR(patcher.jackAnchor(middle).y(), 0.5f, 1e-6f);
}

TEST_F(PatcherTest, RunsSpreadOverTheStripBySource)
{
    // Run heights go from 0.25 for input index 0 to 1.25 for index 15, in steps of 1/15 for
    // sixteen input jacks.
    receive(matrixOf({{0, 0}, {15, 47}, {7, 3}}));
    EXPECT_NEAR(cord(0, 0)->points[1].y(), 0.25f, 1e-5f);
    EXPECT_NEAR(cord(15, 47)->points[1].y(), 1.25f, 1e-5f);
    EXPECT_NEAR(cord(7, 3)->points[1].y(), 0.25f + 7.f / 15.f, 1e-5f);

    const PatchCord& c = *cord(0, 0);
    // The ends reach a quarter unit into their jacks.
    EXPECT_NEAR(c.points[0].y(), 2.885f - kStripY - 0.25f, 1e-5f);
    EXPECT_NEAR(c.points[3].y(), 4.715f - kStripY + 0.25f, 1e-5f);
    EXPECT_NEAR(c.inputEndRect.y(), 2.885f - kStripY, 1e-5f);
    EXPECT_NEAR(c.outputEndRect.y(), 4.715f - kStripY - 0.15f, 1e-5f);

    // A single input jack: every run at 0.25.
    Patcher single{{"bounds", Value({0.f, kStripY, 10.f, kStripH})}};
    single.setInputWidget(1, ins[0].get());
    single.setOutputWidget(1, outs[0].get());
    single.handleMessage(
        Message(Path("set_param/patcher_matrix"), Patcher::matrixValue(matrixOf({{0, 0}})), 4),
        nullptr);
    ASSERT_EQ(single.cords.size(), 1u);
    EXPECT_NEAR(single.cords.front()->points[1].y(), 0.25f, 1e-5f);
}

TEST_F(PatcherTest, ShortCordsWithinOneRowStayNearIt)
{
    // Output jacks in the upper row, next to the input jacks, and in the
    // lower row next to a lower input jack.
    Widget upper{{"bounds", boundsAround({0.5f, 2.8f})}};
    Widget lowerIn{{"bounds", boundsAround({7.f, 4.8f})}};
    patcher.setOutputWidget(49, &upper);
    patcher.setInputWidget(17, &lowerIn);
    receive(matrixOf({{0, 48}, {16, 0}}));

    // Both ends above the middle: the run at most the ends' distance down.
    const PatchCord& up = *cord(0, 48);
    // The ends are 0.2 apart, under the source height 0.25, so the run is pulled up to 0.2.
    EXPECT_NEAR(up.points[1].y(), 0.2f, 1e-5f);
    // Both below: the run at least h - distance.
    const PatchCord& down = *cord(16, 0);
    const float m = 7.f - 0.1f;
    // Seventeen inputs give steps of 1/16, so index 16 gives 1.25, and 1.5 - 6.9 is negative, so
    // the source height wins.
    const float level = 0.25f + 16.f * 1.f / 16.f;
    EXPECT_NEAR(down.points[1].y(), std::max(kStripH - m, level), 1e-5f);
}

// ---- drawing

class PatcherDrawing : public PatcherTest
{
protected:
    PatcherDrawing()
    {
        rig.theme.setProperty(Path("panel_bg"), rgba(0.1f, 0.1f, 0.2f, 1.f));
        rig.theme.setProperty(Path("shadow"), rgba(0.f, 0.f, 0.f, 0.5f));
        rig.theme.setProperty(Path("osc_cord_color"), rgba(0.f, 1.f, 0.f, 1.f));
    }

    // Drawn at 96 pixels a unit, so the strip covers 960 by 144 pixels.
    const std::vector<RecordedCall>& draw() { return rig.draw(patcher, 96.f); }

    std::vector<RecordedCall> strokes() { return rig.rec.callsOf(RecordedCall::Kind::stroke); }

    RecordingRig rig;
};

TEST_F(PatcherDrawing, CordColoursComeFromTheSourceJack)
{
    receive(matrixOf({{2, 9}}));
    const struct
    {
        const char* what;
        Value cordColor;
        Value color;
        NVGcolor expected;
    } cases[] = {
        {"own cord colour", rgba(1.f, 0.f, 0.f, 1.f), rgba(0.f, 0.f, 1.f, 1.f),
         nvgRGBAf(1.f, 0.f, 0.f, 1.f)},
        {"theme cord colour", Value("osc_cord_color"), rgba(0.f, 0.f, 1.f, 1.f),
         nvgRGBAf(0.f, 1.f, 0.f, 1.f)},
        {"unknown key: the colour", Value("nothing"), rgba(0.f, 0.f, 1.f, 1.f),
         nvgRGBAf(0.f, 0.f, 1.f, 1.f)},
        {"no cord colour", Value(), Value("osc_cord_color"), nvgRGBAf(0.f, 1.f, 0.f, 1.f)},
        {"neither: grey", Value(5), Value("nothing"), nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f)},
    };
    for (const auto& k : cases)
    {
        // Jack 3, the source of the cord, is recoloured before each draw.
        ins[2]->setProperty(Path("cord_color"), k.cordColor);
        ins[2]->setProperty(Path("color"), k.color);
        draw();
        const auto s = strokes();
        ASSERT_EQ(s.size(), 1u) << k.what;
        // The cord_color property is taken as a colour, then as a theme key; if neither works,
        // color is tried the same way, and grey is the last resort.
        const NVGcolor e = k.expected;
        // Unselected cords are darkened by a quarter.
        EXPECT_TRUE(
            colorNear(s[0].paint.innerColor, nvgRGBAf(0.75f * e.r, 0.75f * e.g, 0.75f * e.b, 1.f)))
            << k.what;
        EXPECT_FLOAT_EQ(s[0].strokeWidth, 4.f) << k.what << ": 96 / 24 pixels";
    }
}

TEST_F(PatcherDrawing, TheBackgroundThenTheCordsWithArrowheads)
{
    receive(matrixOf({{2, 9}}));
    const auto& calls = draw();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RecordedCall::Kind::fill);
    EXPECT_TRUE(colorNear(calls[0].paint.innerColor, nvgRGBAf(0.1f, 0.1f, 0.2f, 1.f)));
    // The strip's 10 by 1.5 units at 96 pixels a unit.
    EXPECT_FLOAT_EQ(calls[0].bounds[2], 960.f);
    EXPECT_FLOAT_EQ(calls[0].bounds[3], 144.f);
    // The arrowhead stands on the destination's end point, tip down.
    const auto fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    const PatchCord& c = *cord(2, 9);
    const auto b = fills[1].bounds;
    EXPECT_NEAR((b[0] + b[2]) / 2.f, c.points[3].x() * 96.f, 0.01f);
    EXPECT_NEAR(b[1], c.points[3].y() * 96.f, 0.01f);
    // 16 times sqrt(3)/2 is about 13.86 pixels, the height of an equilateral triangle with
    // 16-pixel sides.
    EXPECT_NEAR(b[3] - b[1], 16.f * std::sqrt(3.f) / 2.f, 0.01f);

    // Hidden duplicates are not drawn; a own background colour wins.
    patcher.setProperty(Path("color"), rgba(1.f, 1.f, 1.f, 1.f));
    receive(Matrix{});
    draw();
    EXPECT_TRUE(strokes().empty());
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(1.f, 1.f, 1.f, 1.f)));
}

TEST_F(PatcherDrawing, SelectedCordsGlowAndShowTheirEnds)
{
    receive(matrixOf({{2, 9}}));
    click(onRun(*cord(2, 9)));
    draw();
    const auto s = strokes();
    // At 96 pixels: four glow strokes (n = 4), then the cord.
    ASSERT_EQ(s.size(), 5u);
    for (int k = 0; k < 4; ++k)
    {
        // The glow widths grow from the 4-pixel cord by 2 pixels a step, 6 to 12, each in the
        // shadow colour at 0.5 × 2/16 = 0.0625 alpha.
        EXPECT_FLOAT_EQ(s[k].strokeWidth, 4.f + 2.f + 2.f * k);
        EXPECT_TRUE(colorNear(s[k].paint.innerColor, nvgRGBAf(0.f, 0.f, 0.f, 0.5f * 2.f / 16.f)));
    }
    EXPECT_TRUE(colorNear(s[4].paint.innerColor, colorFromValue(inputColor(3))))
        << "selected: the full colour";
    // Fills: background, three end glows (disc and arrow each), arrowhead,
    // source disc, destination arrow.
    const auto fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    // That makes ten fills: the background, two glow fills at each of three ends, then the
    // arrowhead, the source disc and the destination arrow.
    EXPECT_EQ(fills.size(), 1u + 2u * 3u + 3u);

    // While a new cord is drawn its ends are not marked.
    drag(1, inputCentre(5));
    draw();
    EXPECT_EQ(rig.rec.callsOf(RecordedCall::Kind::fill).size(), 1u + 1u + 1u)
        << "background, the unselected cord's and the new cord's arrowheads";
    // Released off every jack, the drawn cord goes.
    drag(2, {5.f, 4.f});
}

TEST_F(PatcherDrawing, AnUnpluggedEndShowsACross)
{
    receive(matrixOf({{2, 9}}));
    PatchCord* c = cord(2, 9);
    click(onRun(*c));
    pointer("down", sourceEnd(*c));
    // (6, 3.5) is on the strip, away from every input jack, so the source end is unplugged while
    // the cross is drawn.
    pointer("drag", {6.f, 3.5f});
    draw();
    const auto s = strokes();
    ASSERT_FALSE(s.empty());
    const RecordedCall& cross = s.back();
    EXPECT_TRUE(colorNear(cross.paint.innerColor, nvgRGBAf(0.9f, 0.9f, 0.9f, 0.5f)));
    const auto b = cross.vertexBounds();
    // The cross is centred near x 6 units, 576 pixels, within 3 pixels.
    EXPECT_NEAR((b[0] + b[2]) / 2.f, 6.f * 96.f, 3.f);
    pointer("up", {6.f, 3.5f});
}

class PatcherPixels : public PixelDrawingTest
{
};

TEST_F(PatcherPixels, ACordOnTheStrip)
{
    // The strip covers the whole 5 by 1.5 unit image, with the input jack just above its top and
    // the output jack just below its bottom.
    Patcher patcher{{"bounds", Value({0.f, 0.f, 5.f, 1.5f})}};
    Widget in{{"bounds", Value({0.5f, -0.3f, 0.17f, 0.17f})}, {"color", rgba(1.f, 0.5f, 0.f, 1.f)}};
    Widget out{{"bounds", Value({4.f, 1.6f, 0.1f, 0.1f})}};
    patcher.setInputWidget(1, &in);
    patcher.setOutputWidget(1, &out);
    uint8_t bytes[512]{};
    bytes[0] = 1;
    // Byte 0 bit 0 joins input jack 1 to output jack 1.
    patcher.handleMessage(Message(Path("set_param/patcher_matrix"), Value(bytes, 512), 4), nullptr);

    PropertyTree theme;
    theme.setProperty(Path("panel_bg"), Value({0.f, 0.f, 0.25f, 1.f}));
    theme.setProperty(Path("shadow"), Value({0.f, 0.f, 0.f, 0.5f}));
    const auto drawWith = [&](NVGcontext* vg)
    {
        DrawContext dc;
        dc.vg = vg;
        dc.drawingProperties = &theme;
        // At 64 pixels a unit the 320 by 96 image shows exactly the 5 by 1.5 unit strip.
        dc.coordinates = GUICoordinates{64.f, Vec2(320.f, 96.f), 1.f, Vec2(0.f, 0.f)};
        patcher.draw(dc);
    };
    PixelImage image = render("cord", 320, 96, nvgRGBAf(0.f, 0.f, 0.f, 1.f), drawWith);
    // The run: 0.25 units down (16 pixels), from x 37 to x 259.
    EXPECT_TRUE(pixelNear(image, 150, 16, RGBA{191, 96, 0, 255}, 12)) << "dimmed orange";
    // A panel_bg blue of 0.25 becomes 64 in 8-bit.
    EXPECT_TRUE(pixelNear(image, 150, 60, RGBA{0, 0, 64, 255}, 2)) << "the strip";

    patcher.cords.front()->selected = true;
    image = render("selected", 320, 96, nvgRGBAf(0.f, 0.f, 0.f, 1.f), drawWith);
    EXPECT_TRUE(pixelNear(image, 150, 16, RGBA{255, 128, 0, 255}, 12)) << "full orange";
    // The wide tolerance allows for the faint glow over the strip's blue at 4 pixels below the
    // run.
    EXPECT_TRUE(pixelNear(image, 150, 20, RGBA{0, 0, 64, 255}, 40)) << "a faint shadow beside it";
}

} // namespace
