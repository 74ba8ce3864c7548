// TreeView over a folder tree generated in a scratch folder: row order, going
// in and out, value marking, wheel, flings, page flings, thumb drags, missing
// folders, names that are long or not UTF-8, and what it draws.
#include "gui/widgets/lists/TreeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "gui/framework/drawing/ViewResources.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq
{
namespace
{

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Geometry: text size 0.2 gives rows of 0.28 and a header of 0.33 grid units;
// the list below the header is 1.68 high, six rows exactly. 100 pixels per unit.
constexpr float kUnit = 100.f;
constexpr float kRow = 0.28f;
constexpr float kHeader = 0.33f;
constexpr float kListHeight = 1.68f;
const Rect kBounds(0.5f, 0.25f, 4.f, kHeader + kListHeight);
const char* const kLongName = "a very long name that goes on well past the edge of the list.kqp";

std::string str(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

GUICoordinates coordinates()
{
    return GUICoordinates{kUnit, Vec2(1000.f, 1000.f), 1.f, Vec2(0.f, 0.f)};
}

GUIEvent pointer(const char* type, float localX, float localY, double time = 1.0)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(kBounds.x() + localX, kBounds.y() + localY);
    e.time = time;
    return e;
}

GUIEvent notch(float notches, double time)
{
    GUIEvent e;
    e.type = Symbol("scroll");
    e.position = Vec2(kBounds.x() + 1.f, kBounds.y() + 1.f);
    e.delta = Vec2(0.f, notches);
    e.time = time;
    return e;
}

std::vector<std::string> addresses(const MessageList& list)
{
    std::vector<std::string> out;
    for (const Message& m : list)
        out.push_back(str(m.address.toText('/')));
    return out;
}

class TreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 30; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "root/alpha/p%02d.kqp", i);
            scratch.write(name);
        }
        scratch.write("root/alpha/p15x/inner.kqp");
        scratch.write("root/Bass/deep.kqp");
        scratch.write("root/bass/low.kqp");
        scratch.write("root/beta.kqp");
        scratch.write("root/\xC3\x89mile.kqp");
        scratch.write("root/zeta/sub/x.kqp");
        scratch.write("root/zeta/notes.txt"); // another kind: not listed
        scratch.write(std::string("root/") + kLongName);
        rescan();
        tree.setCollection(&collection);
        tree.setupParams();
    }

    TextPath root() const
    {
        return fromNativePathText(Text((scratch.path() / "root").string().c_str()));
    }
    void rescan() { collection.scan(); }

    Names rowNames() const
    {
        Names out;
        for (const TreeView::Row& r : tree.getRows())
            out.push_back(str(r.path.toText('/')) + (r.isFolder ? "/" : ""));
        return out;
    }

    MessageList send(const GUIEvent& e) { return tree.processGUIEvent(coordinates(), e, {}); }

    // The centre of row i as it lies now, in local grid units.
    float rowY(int i) const { return kHeader + (static_cast<float>(i) + 0.5f) * kRow - tree.getScroll(); }

    MessageList clickRow(int i)
    {
        send(pointer("down", 1.f, rowY(i)));
        return send(pointer("up", 1.f, rowY(i)));
    }
    MessageList clickBack()
    {
        send(pointer("down", 0.1f, 0.1f));
        return send(pointer("up", 0.1f, 0.1f));
    }
    void setValue(const char* text)
    {
        tree.handleMessage(Message(Path("set_param/current_patch"), Value(Text(text))), nullptr);
    }
    void animate(int frames, int ms = 16)
    {
        DrawContext dc;
        dc.coordinates = coordinates();
        for (int i = 0; i < frames; ++i)
            tree.animate(ms, dc);
    }

    test::ScratchFolder scratch;
    FileCollection collection{root(), Symbol("kqp")};
    TreeView tree{{"bounds", Value({kBounds.x(), kBounds.y(), kBounds.width(), kBounds.height()})},
                  {"text_size", 0.2f},
                  {"font", "sans"},
                  {"param", "current_patch"}};
};

TEST_F(TreeViewTest, RowsFollowTheCollectionOrderWithFoldersAmongFiles)
{
    // collateLess: accents fold to the base letter, and at the first place where only case
    // differs the lower case comes first, so "beta" goes before "Bass".
    EXPECT_EQ(rowNames(), (Names{kLongName, "alpha/", "bass/", "beta.kqp", "Bass/",
                                 "\xC3\x89mile.kqp", "zeta/"}));
    EXPECT_TRUE(tree.isAtRoot());
    EXPECT_EQ(tree.valueAt("at_root"), Value(1));
    EXPECT_FALSE(tree.isFolderMissing());
}

TEST_F(TreeViewTest, GoingInAndOutJoinsPathsWithSlashAndCentresTheFolderLeft)
{
    ASSERT_EQ(rowNames()[1], "alpha/");
    const MessageList in = clickRow(1);
    ASSERT_EQ(addresses(in), Names{"do/go_in"});
    EXPECT_EQ(str(in[0].value.getTextValue()), "alpha");
    EXPECT_EQ(tree.getRows().size(), 31u);
    EXPECT_EQ(tree.valueAt("at_root"), Value(0));

    // p15x sorts after p15.kqp ('.' before 'x'): row 16.
    ASSERT_EQ(rowNames()[16], "alpha/p15x/");
    send(notch(-4.f, 1.0)); // twelve rows down, so row 16 is in reach
    const MessageList deeper = clickRow(16);
    ASSERT_EQ(addresses(deeper), Names{"do/go_in"});
    EXPECT_EQ(str(deeper[0].value.getTextValue()), "alpha/p15x");
    EXPECT_EQ(rowNames(), Names{"alpha/p15x/inner.kqp"});
    EXPECT_EQ(tree.getScroll(), 0.f);

    EXPECT_EQ(addresses(clickBack()), Names{"do/go_out"});
    EXPECT_EQ(str(tree.getFolderPath().toText('/')), "alpha");
    // (16 + 0.5) rows less half the list: the row left sits in the middle.
    EXPECT_NEAR(tree.getScroll(), 16.5f * kRow - kListHeight / 2.f, 1e-4f);
    EXPECT_TRUE(tree.isItemVisible(TextPath(Text("alpha/p15x"))));

    EXPECT_EQ(addresses(clickBack()), Names{"do/go_out"});
    EXPECT_TRUE(tree.isAtRoot());
    // At the root the back button takes the press but its release does nothing.
    EXPECT_EQ(addresses(send(pointer("down", 0.1f, 0.1f))), Names{"ack"});
    EXPECT_EQ(addresses(send(pointer("up", 0.1f, 0.1f))), Names{});
    tree.handleMessage(Message(Path("do/go_out")), nullptr);
    EXPECT_TRUE(tree.isAtRoot());
}

TEST_F(TreeViewTest, AValueOpensItsFolderCentresItsRowAndMarksItWithOrWithoutExtension)
{
    setValue("alpha/p20.kqp");
    EXPECT_EQ(str(tree.getFolderPath().toText('/')), "alpha");
    ASSERT_EQ(tree.getMarkedRow(), 21); // p00..p15, p15x, p16..p20
    EXPECT_NEAR(tree.getScroll(), 21.5f * kRow - kListHeight / 2.f, 1e-4f);

    // Already wholly visible: the list stays where it is.
    const float before = tree.getScroll();
    setValue("alpha/p21");
    EXPECT_EQ(tree.getMarkedRow(), 22);
    EXPECT_EQ(tree.getScroll(), before);

    setValue("alpha/p20");
    EXPECT_EQ(tree.getMarkedRow(), 21);

    // Another parameter leaves the tree alone.
    tree.handleMessage(Message(Path("set_param/scale_file"), Value(Text("beta.kqp"))), nullptr);
    EXPECT_EQ(tree.getMarkedRow(), 21);
}

TEST_F(TreeViewTest, FolderLookupKeepsTheCollectionOrderSoCaseAndAccentsTellNamesApart)
{
    const struct
    {
        const char* value;
        Names rows; // empty: the folder is not in the collection
    } cases[] = {
        {"bass/low.kqp", {"bass/low.kqp"}},
        {"Bass/deep.kqp", {"Bass/deep.kqp"}},
        {"BASS/deep.kqp", {}},
        {"\xC3\xA9mile.kqp", {kLongName, "alpha/", "bass/", "beta.kqp", "Bass/", "\xC3\x89mile.kqp", "zeta/"}},
        {"Zeta/sub/x.kqp", {}},
        {"zeta/sub/x.kqp", {"zeta/sub/x.kqp"}},
    };
    for (const auto& c : cases)
    {
        setValue(c.value);
        EXPECT_EQ(rowNames(), c.rows) << c.value;
        EXPECT_EQ(tree.isFolderMissing(), c.rows.empty()) << c.value;
    }
    // A value naming a root file with another case marks nothing.
    setValue("\xC3\xA9mile.kqp");
    EXPECT_EQ(tree.getMarkedRow(), -1);
}

TEST_F(TreeViewTest, PressDragOffAndBackDecidesThePick)
{
    ASSERT_EQ(rowNames()[3], "beta.kqp");
    EXPECT_EQ(addresses(send(pointer("down", 1.f, rowY(3)))), Names{"ack"});
    send(pointer("drag", 1.f, rowY(4)));
    EXPECT_EQ(addresses(send(pointer("up", 1.f, rowY(4)))), Names{});

    send(pointer("down", 1.f, rowY(3)));
    send(pointer("drag", 1.f, rowY(5)));
    send(pointer("drag", 1.f, rowY(3)));
    const MessageList picked = send(pointer("up", 1.f, rowY(3)));
    ASSERT_EQ(addresses(picked), Names{"view/set_param/current_patch"});
    EXPECT_EQ(str(picked[0].value.getTextValue()), "beta.kqp");
    EXPECT_EQ(picked[0].flags, 3);

    // A press below the last row holds no row: dragging onto a row does not pick it up.
    send(notch(-1.f, 2.0));
    send(pointer("down", 1.f, rowY(3)));
    send(pointer("up", 1.f, rowY(3)));
    tree.setProperty("bounds", Value({kBounds.x(), kBounds.y(), kBounds.width(), 4.f}));
    animate(1);
    send(pointer("down", 1.f, 3.5f));
    send(pointer("drag", 1.f, rowY(3)));
    EXPECT_EQ(addresses(send(pointer("up", 1.f, rowY(3)))), Names{});

    // Disabled: nothing taken at all.
    tree.setBoolProperty("enabled", false);
    EXPECT_EQ(addresses(send(pointer("down", 1.f, rowY(3)))), Names{});
}

TEST_F(TreeViewTest, OneNotchMovesThreeRowsAndAListThatFitsIgnoresTheWheel)
{
    clickRow(1); // alpha: 31 rows
    send(notch(-1.f, 1.0));
    EXPECT_NEAR(tree.getScroll(), 3.f * kRow, 1e-4f);
    animate(20); // the burst ends: a single notch has no speed, so no fling
    EXPECT_EQ(tree.getKinetic().state, "inactive"_sym);
    EXPECT_NEAR(tree.getScroll(), 3.f * kRow, 1e-4f);
    send(notch(2.f, 3.0)); // up past the top: held at 0
    EXPECT_EQ(tree.getScroll(), 0.f);

    tree.handleMessage(Message(Path("do/set_folder"), Value(Text("zeta"))), nullptr); // one row
    send(notch(-1.f, 4.0));
    EXPECT_EQ(tree.getScroll(), 0.f);
    // Without "has_scroll" even a long list ignores the wheel.
    tree.handleMessage(Message(Path("do/set_folder"), Value(Text("alpha"))), nullptr);
    tree.setBoolProperty("has_scroll", false);
    send(notch(-1.f, 5.0));
    EXPECT_EQ(tree.getScroll(), 0.f);
    EXPECT_FALSE(tree.getMetrics().hasScroll);
    EXPECT_EQ(tree.getMetrics().listWidth, kBounds.width());
}

TEST_F(TreeViewTest, AQuickRunOfNotchesGoesOnAsAFlingAndSettlesInRange)
{
    clickRow(1);
    double t = 1.0;
    for (int i = 0; i < 3; ++i, t += 0.016)
    {
        send(notch(-1.f, t));
        animate(1);
    }
    const float afterNotches = tree.getScroll();
    EXPECT_NEAR(afterNotches, 9.f * kRow, 1e-3f);
    animate(3); // 64 ms after the last notch: still waiting
    EXPECT_NE(tree.getKinetic().state, "fling"_sym);
    animate(1); // 80 ms
    EXPECT_EQ(tree.getKinetic().state, "fling"_sym);
    animate(200);
    EXPECT_GT(tree.getScroll(), afterNotches);
    EXPECT_LE(tree.getScroll(), tree.getMetrics().maxScroll);
    EXPECT_EQ(tree.getKinetic().state, "inactive"_sym);
}

TEST_F(TreeViewTest, APressOnTheTrackFlingsAboutAPageAndTheThumbDragsTheList)
{
    clickRow(1);
    const TreeView::Metrics m = tree.getMetrics();
    ASSERT_TRUE(m.hasScroll);
    const float trackX = kBounds.width() - 0.1f;
    EXPECT_EQ(addresses(send(pointer("down", trackX, kHeader + kListHeight - 0.05f))), Names{"ack"});
    send(pointer("up", trackX, kHeader + kListHeight - 0.05f));
    animate(200);
    // A page is the list less one row; the fling model gets there within a few per cent.
    EXPECT_NEAR(tree.getScroll(), kListHeight - kRow, 0.05f * (kListHeight - kRow));

    // Press the thumb where it is and drag it half its travel down.
    const float travel = m.listHeight - m.thumbHeight;
    const float thumbTop = kHeader + tree.getScroll() / m.maxScroll * travel;
    const float start = tree.getScroll();
    send(pointer("down", trackX, thumbTop + 0.01f));
    send(pointer("drag", trackX, thumbTop + 0.01f + travel / 2.f));
    EXPECT_NEAR(tree.getScroll(), start + m.maxScroll / 2.f, 1e-3f);
    send(pointer("drag", trackX, thumbTop + 0.01f + 5.f * travel));
    EXPECT_EQ(tree.getScroll(), m.maxScroll);
    send(pointer("up", trackX, 0.f));
    animate(10); // no fling on release
    EXPECT_EQ(tree.getScroll(), m.maxScroll);
}

TEST_F(TreeViewTest, PreciseScrollingTracksAndReleasesIntoAFlingOrABand)
{
    clickRow(1);
    GUIEvent e = notch(0.f, 1.0);
    e.preciseDeltas = true;
    e.scrollPhase = 1;
    send(e);
    EXPECT_EQ(tree.getKinetic().state, "tracking"_sym);
    e.scrollPhase = 3; // within the gesture: neither a beginning nor an end
    for (int i = 0; i < 5; ++i)
    {
        e.time += 0.016;
        e.delta = Vec2(0.f, -20.f); // 20 pixels down per event
        send(e);
    }
    EXPECT_NEAR(tree.getScroll(), 1.f, 1e-3f);
    e.time += 0.016;
    e.delta = Vec2(0.f, 0.f);
    e.scrollPhase = 4;
    send(e);
    EXPECT_EQ(tree.getKinetic().state, "fling"_sym);
    animate(200);
    EXPECT_GT(tree.getScroll(), 1.f);

    // Pulled up past the top: the band springs back to rest.
    tree.handleMessage(Message(Path("do/set_folder"), Value(Text("zeta"))), nullptr);
    tree.handleMessage(Message(Path("do/set_folder"), Value(Text("alpha"))), nullptr);
    ASSERT_EQ(tree.getScroll(), 0.f);
    e.scrollPhase = 1;
    send(e);
    e.scrollPhase = 3;
    for (int i = 0; i < 5; ++i)
    {
        e.time += 0.016;
        e.delta = Vec2(0.f, 40.f);
        send(e);
    }
    EXPECT_LT(tree.getKinetic().overscroll, 0.f);
    e.scrollPhase = 4;
    e.delta = Vec2(0.f, 0.f);
    send(e);
    EXPECT_EQ(tree.getKinetic().state, "spring"_sym);
    animate(100);
    EXPECT_EQ(tree.getKinetic().state, "inactive"_sym);
    EXPECT_EQ(tree.getKinetic().overscroll, 0.f);
    EXPECT_EQ(tree.getScroll(), 0.f);
    // Momentum events are the system's own fling: ignored.
    e.momentumPhase = 1;
    e.delta = Vec2(0.f, -50.f);
    send(e);
    EXPECT_EQ(tree.getScroll(), 0.f);
}

TEST_F(TreeViewTest, AFolderThatVanishesShowsFolderNotFoundAndTheBackButtonStillWorks)
{
    setValue("alpha/p15x/inner.kqp");
    ASSERT_EQ(rowNames(), Names{"alpha/p15x/inner.kqp"});
    fs::remove_all(scratch.path() / "root/alpha/p15x");
    // Before any rescan: the folder is found missing as soon as it is shown again.
    clickBack();
    ASSERT_FALSE(tree.isFolderMissing());
    const int row = 16;
    ASSERT_EQ(rowNames()[row], "alpha/p15x/");
    clickRow(row);
    EXPECT_TRUE(tree.getRows().empty());
    EXPECT_TRUE(tree.isFolderMissing());
    clickBack();

    rescan(); // what the picker's owner does when it opens again
    tree.setCollection(&collection);
    tree.handleMessage(Message(Path("do/set_folder"), Value(Text("alpha/p15x"))), nullptr);
    EXPECT_TRUE(tree.getRows().empty());
    EXPECT_TRUE(tree.isFolderMissing());
    // Events over the empty list are harmless.
    send(pointer("down", 1.f, rowY(0)));
    EXPECT_EQ(addresses(send(pointer("up", 1.f, rowY(0)))), Names{});
    EXPECT_EQ(addresses(clickBack()), Names{"do/go_out"});
    EXPECT_EQ(tree.getRows().size(), 30u);
    EXPECT_FALSE(tree.isFolderMissing());

    // The whole root gone.
    fs::remove_all(scratch.path() / "root");
    rescan();
    tree.setupParams();
    EXPECT_TRUE(tree.getRows().empty());
    EXPECT_TRUE(tree.isFolderMissing());
}

TEST_F(TreeViewTest, NamesThatAreNotUTF8ShowReplacementCharactersAndPickTheRealFile)
{
    scratch.write("root/odd\xFF name.kqp");
    collection.setTakesUndecodableNames(true);
    rescan();
    tree.setupParams();
    const std::vector<TreeView::Row>& rows = tree.getRows();
    int odd = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (str(TreeView::rowLabel(rows[i])) == "odd\xEF\xBF\xBD name") odd = static_cast<int>(i);
    ASSERT_GE(odd, 0);
    send(notch(-1.f, 1.0)); // to the end of the list, where the row shows
    const MessageList picked = clickRow(odd);
    ASSERT_EQ(addresses(picked), Names{"view/set_param/current_patch"});
    const Text path = picked[0].value.getTextValue();
    EXPECT_EQ(str(path), "odd\xFF name.kqp");
    EXPECT_TRUE(fs::is_regular_file(toFilesystemPath(TextPath::join(root(), TextPath(path)))));
    // The picked value comes back and marks that row.
    setValue("odd\xFF name.kqp");
    EXPECT_EQ(tree.getMarkedRow(), odd);
}

// Draws into a recording context with the test font under "sans".
class TreeViewDrawTest : public TreeViewTest
{
protected:
    void SetUp() override
    {
        TreeViewTest::SetUp();
        ASSERT_TRUE(rec.ok());
        const int font = rec.loadFont("sans", test::testFontPath());
        ASSERT_GE(font, 0);
        resources.fontSlot("sans") = std::make_unique<int>(font);
        theme.setProperty(Path("mark"), Value({0.f, 0.f, 0.f, 1.f}));
        theme.setProperty(Path("ink"), Value({0.2f, 0.2f, 0.6f, 1.f}));
    }
    std::vector<test::RecordedCall> drawText()
    {
        rec.clear();
        DrawContext dc = rec.drawContext(coordinates(), &theme);
        dc.resources = &resources;
        tree.draw(dc);
        return rec.callsOf(test::RecordedCall::Kind::triangles);
    }

    test::RecordingNanoVG rec{1000.f, 1000.f};
    ViewResources resources;
    PropertyTree theme;
};

TEST_F(TreeViewDrawTest, MissingRootShowsTwoCentredLinesInTheList)
{
    fs::remove_all(scratch.path() / "root");
    rescan();
    tree.setupParams();
    const std::vector<test::RecordedCall> texts = drawText();
    // The two lines, then the title "/".
    ASSERT_EQ(texts.size(), 3u);
    const float LW = kBounds.width() * kUnit;
    const float middle = (kHeader + kListHeight / 2.f) * kUnit;
    for (int i = 0; i < 2; ++i)
    {
        const auto b = texts[static_cast<size_t>(i)].vertexBounds();
        EXPECT_NEAR((b[0] + b[2]) / 2.f, LW / 2.f, 4.f) << i;
        const float expectedY = middle + (i == 0 ? -1.f : 1.f) * kRow * kUnit / 2.f;
        EXPECT_NEAR((b[1] + b[3]) / 2.f, expectedY, 8.f) << i;
        EXPECT_LE(b[2] - b[0], LW - kRow * kUnit + 1.f);
    }
}

TEST_F(TreeViewDrawTest, ALongNameIsCutWithAnEllipsisInsideTheList)
{
    // Row 0 is the long name; the rows' texts come first, then the title.
    const std::vector<test::RecordedCall> texts = drawText();
    ASSERT_GE(texts.size(), 2u);
    const auto b = texts[0].vertexBounds();
    EXPECT_LE(b[2], (kBounds.width() - 0.25f) * kUnit + 1.f); // within the list beside the bar
    EXPECT_GT(b[2], (kBounds.width() - 0.25f - kHeader) * kUnit * 0.8f); // but not cut short
    // Six vertices per glyph: fewer glyphs than the name has, one of them the ellipsis.
    const size_t glyphs = texts[0].vertices.size() / 6;
    EXPECT_LT(glyphs, std::string(kLongName).size() - 4);
    EXPECT_GT(glyphs, 10u);
}

// Real pixels, for the look of it.
class TreeViewPixelTest : public test::PixelDrawingTest
{
};

TEST_F(TreeViewPixelTest, ThumbDotAndHeaderLineShow)
{
    test::ScratchFolder scratch;
    for (int i = 0; i < 20; ++i)
        scratch.write("root/folder/preset " + std::to_string(i) + ".kqp");
    scratch.write("root/folder/sub/x.kqp");
    FileCollection collection(fromNativePathText(Text((scratch.path() / "root").string().c_str())),
                              Symbol("kqp"));
    collection.scan();
    TreeView tree{{"bounds", Value({0.f, 0.f, 4.f, 2.01f})},
                  {"text_size", 0.2f},
                  {"font", "sans"},
                  {"param", "current_patch"},
                  {"draw_background", true}};
    tree.setCollection(&collection);
    tree.setupParams();
    tree.handleMessage(Message(Path("set_param/current_patch"), Value(Text("folder/preset 3.kqp"))),
                       nullptr);
    ASSERT_GE(tree.getMarkedRow(), 0);

    ViewResources resources;
    resources.fontSlot("sans") = std::make_unique<int>(testFont());
    PropertyTree theme;
    theme.setProperty(Path("mark"), Value({0.f, 0.f, 0.f, 1.f}));
    theme.setProperty(Path("ink"), Value({0.f, 0.f, 0.6f, 1.f}));
    theme.setProperty(Path("background"), Value({1.f, 1.f, 1.f, 1.f}));
    theme.setProperty(Path("common_stroke_width"), Value(0.02f));
    DrawContext dc;
    dc.resources = &resources;
    dc.drawingProperties = &theme;
    dc.coordinates = GUICoordinates{kUnit, Vec2(400.f, 201.f), 1.f, Vec2(0.f, 0.f)};

    const test::PixelImage image = render("tree", 400, 201, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f),
                                          [&](NVGcontext* vg)
                                          {
                                              dc.vg = vg;
                                              tree.draw(dc);
                                          });
    if (std::getenv("ROVOV_WRITE_DRAWINGS")) test::writeTestImage(image, "tree");
    const TreeView::Metrics m = tree.getMetrics();
    ASSERT_TRUE(m.hasScroll);
    // The thumb: black at a third over white, beside the list.
    const float thumbY = (m.headerHeight + tree.getScroll() / m.maxScroll *
                                              (m.listHeight - m.thumbHeight) +
                          m.thumbHeight / 2.f) * kUnit;
    EXPECT_TRUE(test::pixelNear(image, 390, static_cast<int>(thumbY), {170, 170, 170, 255}, 6));
    // The header's bottom line.
    EXPECT_TRUE(test::pixelNear(image, 200, static_cast<int>(m.headerHeight * kUnit), {64, 64, 64, 255}, 70));
    // The dot of the marked row: ink at half alpha over white.
    const float dotY =
        (m.headerHeight + (tree.getMarkedRow() + 0.5f) * m.rowHeight - tree.getScroll()) * kUnit;
    EXPECT_TRUE(test::pixelNear(image, static_cast<int>(m.rowHeight * kUnit / 2.f),
                                static_cast<int>(dotY), {128, 128, 204, 255}, 12));
}

} // namespace
} // namespace kq
