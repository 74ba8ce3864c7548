/*
 * Builds the header's two-level settings popup and lays it out. The constructor fixes the content
 * size and calls build, which creates a home page of two buttons, a "gui" page of four choosers
 * with a save button, and a "system" page with the voice-nap chooser and voice dots. layoutRows
 * places these by path in a rectangle of size w x h. handleCommand turns the home buttons' actions
 * into page changes and passes the save action up in replies.
 */
#include "product/panels/settings/RovovPopupHeader.h"

#include "core/values/Value.h"
#include "gui/framework/popups/PartLayout.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/meters/VoiceDots.h"

namespace kq
{

namespace
{
const Symbol kHoriz("horiz");
const Symbol kVert("vert");
} // namespace

RovovPopupHeader::RovovPopupHeader(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : RovovPopupHeader(node, std::vector<NamedValue>(properties))
{
}

RovovPopupHeader::RovovPopupHeader(WidgetTree* node, const std::vector<NamedValue>& properties)
    : SettingsPopupFrame(node, properties)
{
    // Set before build, so the frame is built with this 2.25 x 2.875 size whatever the property
    // list held.
    setProperty(Path("content_size"), Value({0.f, 0.f, 2.25f, 2.875f}));
    build();
}

void RovovPopupHeader::build()
{
    // Widgets added before the first addPage make up the home page, which lists one button per
    // page below it.
    buildFrame(true);
    addWidget<TextButton>(Path("menu/home/gui"), {{"visible", 1},
                                                  {"text", "GUI"},
                                                  {"action", "gui"},
                                                  {"text_size", 0.255f},
                                                  {"enabled", 1}});
    addWidget<TextButton>(Path("menu/home/system"), {{"visible", 1},
                                                     {"text", "system"},
                                                     {"action", "system"},
                                                     {"text_size", 0.255f},
                                                     {"enabled", 1}});
    // With "items" 2 and "horiz" 0, the separator splits the home page the same way as the two
    // vertically stacked buttons placed in layoutRows.
    addWidget<MenuSeparator>(Path("menu/home/separator"), {{"visible", 1}, {"items", 2}, {"horiz", 0}});

    addPage("gui");
    addRow(Path("menu/gui/numbers"), "gui/numbers", "numbers");
    addRow(Path("menu/gui/scroll"), "gui/scroll", "dial scroll");
    addRow(Path("menu/gui/animation"), "gui/animation", "animations");
    addRow(Path("menu/gui/theme"), "gui/theme", "theme");
    // With "items" 4, it matches the four choosers that layoutRows places side by side in the top
    // area.
    addWidget<MenuSeparator>(Path("menu/gui/separator"), {{"visible", 1}, {"items", 4}, {"horiz", 1}});
    addWidget<TextButton>(Path("menu/gui/save_defaults"), {{"visible", 1},
                                                           {"text", "save as defaults"},
                                                           {"action", "save_gui_defaults"},
                                                           {"text_size", 0.21228752f}});
    addWidget<GridSeparator>(Path("menu/gui/strip_separator"), {{"visible", 1}});

    addPage("system");
    addRow(Path("menu/system/voice_sleep"), "system/voice_sleep", "voice nap");
    addWidget<VoiceDots>(Path("menu/system/voice_dots"),
                         {{"visible", 1}, {"signal_name", "voice_awake"}, {"num_dots", 8}});
    finishFrame();
}

void RovovPopupHeader::layoutRows(float w, float h)
{
    const Rect page(0.f, 0.f, w, h);
    // The page is shrunk by 0.125 on every side, and then its height is shrunk by a further 0.125.
    const Rect inner = shrinkHeight(shrink(page, 0.125f), 0.125f);

    // The two home buttons split inner into two vertical parts: "gui" in the first, "system" in
    // the second.
    place(Path("menu/home/gui"), partRectForCount(0, 2, inner, kVert));
    place(Path("menu/home/system"), partRectForCount(1, 2, inner, kVert));
    place(Path("menu/home/separator"), inner);

    // The choosers' grid over seven ninths, the button strip under it.
    const float s = inner.height() - 0.125f;
    // Example: an inner height of 2.375 gives s = 2.25, a chooser area 1.75 high and a strip 0.5
    // high directly below it.
    const float topHeight = s * 7.f / 9.f;
    const Rect top(inner.x(), inner.y(), inner.width(), topHeight);
    const Rect strip(inner.x(), inner.y() + topHeight, inner.width(), s * 2.f / 9.f);
    const char* const choosers[] = {"menu/gui/numbers", "menu/gui/scroll", "menu/gui/animation",
                                    "menu/gui/theme"};
    for (int i = 0; i < 4; ++i)
        place(Path(choosers[i]), partRectForCount(i, 4, top, kHoriz));
    place(Path("menu/gui/separator"), top);
    place(Path("menu/gui/save_defaults"), shrink(strip, 0.03125f));
    // Covers the chooser area and the strip together, so its single segment can mark where they
    // meet.
    place(Path("menu/gui/strip_separator"), Rect(inner.x(), inner.y(), inner.width(), s));
    // Skipped when the widget at that path is missing or is not a GridSeparator.
    if (auto* line = dynamic_cast<GridSeparator*>(WidgetTree::widgetAt(shownNode, Path("menu/gui/strip_separator"))))
        line->segments = {GridSegment{Vec2(0.f, topHeight), Vec2(inner.width(), topHeight)}};

    // The nap chooser takes the size of one chooser cell, so it matches the choosers on the gui
    // page.
    const Rect cell = partRectForCount(0, 4, top, kHoriz);
    const Vec2 c = inner.center();
    place(Path("menu/system/voice_sleep"),
          Rect(c.x() - cell.width() / 2.f, c.y() - cell.height() / 2.f, cell.width(), cell.height()));
    // The dots are 0.75 by 0.125, centered across, with their top 0.375 above the page center.
    place(Path("menu/system/voice_dots"), Rect(c.x() - 0.375f, c.y() - 0.3125f - 0.0625f, 0.75f, 0.125f));
}

bool RovovPopupHeader::handleCommand(const Message& command, MessageList* replies)
{
    // The second address element holds the action. An address with one element or none yields an
    // empty symbol, which matches none of the cases.
    const Symbol what = command.address.size() > 1 ? command.address[1] : Symbol();
    if (what == Symbol("gui") || what == Symbol("system"))
    {
        goToPage(Path(what));
        return true;
    }
    if (what == Symbol("save_gui_defaults"))
    {
        // The command is copied unchanged into replies, when replies are given; the flash happens
        // even when they are not.
        if (replies) replies->pushCopy(command);
        flashPanel(Path("menu/gui/save_defaults"));
        return true;
    }
    // Any other action is left unhandled here.
    return false;
}

} // namespace kq
