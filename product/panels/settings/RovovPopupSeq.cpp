/*
 * Builds and runs the sequencer command popup. The constructor puts six icon buttons, three text
 * buttons and a grid separator under "menu/home", between the frame's buildFrame and finishFrame.
 * layoutRows turns each kCells entry into a rectangle on the 3 x 5 grid and gives the separator
 * the same cells to draw lines between. handleCommand passes fill and clear commands up unchanged
 * and flashes the button that sent them.
 */
#include "product/panels/settings/RovovPopupSeq.h"

#include <array>
#include <iterator>

#include "core/values/Value.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/decor/GridSeparator.h"

namespace kq
{

namespace
{
// The icon buttons: image name, widget name and fill pattern are one word.
constexpr const char* kIcons[] = {"square", "sine", "saw", "x2", "div2", "random"};

struct TextCommand
{
    const char* name;
    const char* text;
    const char* action;
};
// Each entry gives the widget name under "menu/home", the button's label and the command it sends.
constexpr TextCommand kTextButtons[] = {
    {"normalize", "normalize", "seq_fill/normalize"},
    {"invert", "invert", "seq_fill/invert"},
    {"clear_lfos", "clear all LFOs", "seq_clear_lfos"},
};

// Icons take one cell each in rows 0 and 1, and the text buttons span all three columns of rows 2
// to 4. Each name must match a widget built in the constructor for place to find it.
constexpr RovovPopupSeq::Cell kCells[] = {
    {"square", 0, 0, 1, 1},    {"sine", 1, 0, 1, 1},   {"saw", 2, 0, 1, 1},
    {"x2", 0, 1, 1, 1},        {"div2", 1, 1, 1, 1},   {"random", 2, 1, 1, 1},
    {"normalize", 0, 2, 3, 1}, {"invert", 0, 3, 3, 1}, {"clear_lfos", 0, 4, 3, 1},
};

const Path kHome("menu/home");
} // namespace

RovovPopupSeq::RovovPopupSeq(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : RovovPopupSeq(node, std::vector<NamedValue>(properties))
{
}

RovovPopupSeq::RovovPopupSeq(WidgetTree* node, const std::vector<NamedValue>& properties)
    : SettingsPopupFrame(node, properties)
{
    // Set after the base constructor, so it replaces any "content_size" in the properties.
    setProperty(Path("content_size"), Value({0.f, 0.f, 2.25f, 2.25f}));
    // false means no back button, so "do/back" reaches handleCommand like any other verb.
    buildFrame(false);
    for (const char* icon : kIcons)
        addWidget<SVGButton>(kHome + Path(icon), {{"visible", 1},
                                                  {"image", icon},
                                                  {"tint", "icon_color"},
                                                  {"action", Value(concat(Text("seq_fill/"), Text(icon)))}});
    for (const TextCommand& b : kTextButtons)
        addWidget<TextButton>(kHome + Path(b.name), {{"visible", 1},
                                                     {"text", b.text},
                                                     {"action", b.action},
                                                     {"text_size", 0.21228752f}});
    addWidget<GridSeparator>(Path("menu/home/separator"), {{"visible", 1}});
    finishFrame();
}

void RovovPopupSeq::layoutRows(float w, float h)
{
    const Rect inner = shrinkHeight(shrinkHeight(shrink(Rect(0.f, 0.f, w, h), 0.125f), 0.125f), 0.125f);
    const float cw = inner.width() / kColumns, ch = inner.height() / kRows;
    // Icons keep a little air round them; text buttons nearly fill their row.
    const float iconMargin = (ch - 1.2f * (ch - 0.0625f)) / 2.f;
    std::array<GridCell, std::size(kCells)> cells;
    for (size_t i = 0; i < std::size(kCells); ++i)
    {
        const Cell& c = kCells[i];
        const Rect cell(inner.x() + c.column * cw, inner.y() + c.row * ch, c.columns * cw, c.rows * ch);
        // Single-column cells hold icons and get iconMargin; cells that span columns hold text
        // buttons and get a fixed 0.03125.
        place(kHome + Path(c.name), shrink(cell, c.columns == 1 ? iconMargin : 0.03125f));
        cells[i] = GridCell{Text(c.name), c.column, c.row, c.columns, c.rows};
    }
    // The separator covers the whole grid, 3 columns by 5 rows of cells.
    place(Path("menu/home/separator"), Rect(inner.x(), inner.y(), kColumns * cw, kRows * ch));
    // Lines are made only if the widget exists and really is a GridSeparator.
    if (auto* grid = dynamic_cast<GridSeparator*>(WidgetTree::widgetAt(shownNode, Path("menu/home/separator"))))
        grid->makeLines(cells, kColumns, kRows, cw, ch);
}

bool RovovPopupSeq::handleCommand(const Message& command, MessageList* replies)
{
    const Path& a = command.address;
    // a[0] is "do", so a[1] is the verb. Without a second element the verb is empty and matches
    // nothing.
    const Symbol what = a.size() > 1 ? a[1] : Symbol();
    if (what == Symbol("seq_fill"))
    {
        if (replies) replies->pushCopy(command);
        // The third element names both the fill and its button. For example, "do/seq_fill/sine"
        // flashes "menu/home/sine". A two-element address flashes nothing.
        if (a.size() > 2) flashPanel(kHome + Path(a[2]));
        return true;
    }
    if (what == Symbol("seq_clear_lfos"))
    {
        if (replies) replies->pushCopy(command);
        flashPanel(Path("menu/home/clear_lfos"));
        return true;
    }
    // false tells the caller this verb is not one of this popup's.
    return false;
}

} // namespace kq
