/*
 * Holds the frame that every settings popup shares. The constructor hands PopupView the settings
 * life-cycle config. buildFrame, addPage, addRow and addCaption build widgets and record the pages
 * and rows that layoutContent places later. finishFrame adds the flash panel last. layoutContent
 * places the title and pages, then calls the concrete layoutRows, then places the captions. It
 * leaves the subtree resize to the next beforeClocks, which has the pixel size of the view.
 * Commands and parameter messages come in through handleOwnCommand and handleParam.
 */
#include "product/panels/settings/SettingsPopupFrame.h"

#include "core/text/Text.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"

using namespace kq;

namespace
{
// The path with "_label" appended to its last element.
Path captionPath(const Path& row)
{
    // Copies every element but the last, then appends the last with "_label" added. For example,
    // "menu/home/pattern" becomes "menu/home/pattern_label".
    Path out;
    for (size_t i = 0; i + 1 < row.size(); ++i)
        out.append(row[i]);
    out.append(Symbol(concat(row.last().getText(), Text("_label")).getText()));
    return out;
}
} // namespace

PopupLifeCycleConfig SettingsPopupFrame::settingsLifeCycleConfig()
{
    PopupLifeCycleConfig c;
    // A side of 2 gives the 2 x 2 box round the target in which a held press paints nothing.
    c.preOpenBoxSide = 2.f;
    c.preOpenHoldRing = false;
    c.preOpenOpacity = 1.f;
    c.openingMotion = PopupLifeCycleConfig::OpeningMotion::kEased;
    c.openingMarginHoldsOvershoot = false;
    c.openingResetsScale = false;
    c.holdRing = false;
    c.bounceClock = PopupLifeCycleConfig::BounceClock::kStateClock;
    c.ringPhase = false;
    c.canMove = false;
    c.pages = PopupLifeCycleConfig::Pages::kStack;
    c.startPage = false;
    // A flash first makes the top of the page stack the current page. Because flashCloses is
    // false, the popup stays open afterwards.
    c.flashTakesTopPage = true;
    c.flashCloses = false;
    c.openingClearsPageStack = true;
    c.cancelFadesDot = false;
    c.closedClearsNumberEntry = false;
    c.closedOpacity = 0.f;
    c.rewritesStarPaths = true;
    c.defaultPopupTail = false;
    c.tailFadesInside = false;
    c.dotRadiusDivisor = 0;
    c.dotBlinks = false;
    c.shadow = true;
    c.pointer = false;
    c.movingTakesEvents = false;
    return c;
}

SettingsPopupFrame::SettingsPopupFrame(WidgetTree* node, const std::vector<NamedValue>& properties)
    : PopupView(node, properties, settingsLifeCycleConfig())
{
}

SettingsPopupFrame::~SettingsPopupFrame() = default;

void SettingsPopupFrame::buildFrame(bool withBack)
{
    // Remembered so that layoutContent places the back button and handleOwnCommand takes "back"
    // and "update_paths" only when the button exists.
    hasBack = withBack;
    addWidget<View>(Path("title"), {{"visible", 1}, {"z", -2}, {"draw_background", 0}});
    if (withBack)
        addWidget<SVGButton>(Path("title/back"),
                             {{"visible", 1}, {"glyph", "back"}, {"action", "back"}});
    addWidget<SVGButton>(Path("title/close"),
                         {{"visible", 1}, {"glyph", "close"}, {"action", "close"}});
    addWidget<View>(Path("menu"),
                    {{"visible", 1}, {"z", -1}, {"draw_background", 0}, {"debug", 1}});
    addWidget<View>(Path("menu/home"),
                    {{"visible", 1}, {"z", -1}, {"draw_background", 0}, {"debug", 1}});
    // "menu/home" is always the first page; addPage appends any further pages after it.
    pages.push_back(Path("menu/home"));
}

void SettingsPopupFrame::addPage(const char* name)
{
    const Path page = Path("menu") + Path(name);
    // Hidden until the page stack shows it.
    addWidget<View>(page, {{"visible", 0}, {"z", -2}, {"draw_background", 0}});
    pages.push_back(page);
}

void SettingsPopupFrame::addRow(const Path& row, const char* param, const char* caption)
{
    addWidget<ItemChooser>(row, {{"visible", 1},
                                 {"param", param},
                                 {"font", "rarozovivez"},
                                 {"text_size", 0.28305f},
                                 {"stroke_width", 0.03125f},
                                 {"item_height", 0.25f},
                                 {"item_width", 0.75f}});
    addCaption(row, caption);
}

void SettingsPopupFrame::addCaption(const Path& row, const char* caption)
{
    // The label is made visible only when addCaptionLabel returned one. The row is recorded either
    // way, so placeCaption still runs for it and skips the placing if it finds no widget.
    if (TextLabel* label =
            addCaptionLabel<TextLabel>(captionPath(row), Text(caption), kCaptionWidth, Vec2(0.f, 0.f)))
        label->setBoolProperty(Path("visible"), true);
    rows.push_back(row);
}

void SettingsPopupFrame::finishFrame()
{
    // It has zero bounds and is disabled until a flash sizes it. z 2 keeps it above the rows.
    addWidget<Panel>(Path("flash_panel"), {{"visible", 1},
                                           {"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                           {"enabled", 0},
                                           {"color", Value({1.f, 1.f, 1.f, 1.f})},
                                           {"z", 2}});
}

void SettingsPopupFrame::placeCaption(const Path& row)
{
    const Widget* w = WidgetTree::widgetAt(shownNode, row);
    if (!w) return;
    const Vec2 b = Widget::getBoundsProperty(*w).bottomCenter();
    // The caption is 1 wide and 0.25 high, centred on the row's bottom centre. For example, a
    // bottom centre at (1, 1.5) gives the rectangle (0.5, 1.25, 1, 0.25).
    place(captionPath(row), Rect(b.x() - 0.5f, b.y() - 0.25f, 1.f, 0.25f));
}

void SettingsPopupFrame::layoutContent(const Rect& content)
{
    const float w = content.width(), h = content.height();
    // Every page gets the same full content rectangle; only visibility tells them apart.
    const Rect page(0.f, 0.f, w, h);
    place(Path("menu"), page);
    for (const Path& p : pages)
        place(p, page);
    place(Path("title"), Rect(0.f, 0.f, w, kTitleHeight));
    if (hasBack) place(Path("title/back"), Rect(0.f, 0.f, kTitleHeight, kTitleHeight));
    place(Path("title/close"), Rect(w - kTitleHeight, 0.f, kTitleHeight, kTitleHeight));
    // The title and pages are placed before layoutRows and the captions after it, so each caption
    // follows its row's final bounds.
    layoutRows(w, h);
    for (const Path& r : rows)
        placeCaption(r);
    // The resize needs a DrawContext, so it waits for the next beforeClocks.
    layoutPending = true;
}

void SettingsPopupFrame::beforeClocks(int, const DrawContext& context)
{
    // Runs at most once per layoutContent. It resizes only when the view's pixel size differs from
    // the size at the last resize.
    if (!layoutPending) return;
    const Vec2 size = context.coordinates.viewSizeInPixels;
    if (size.x() != lastViewSize.x() || size.y() != lastViewSize.y())
    {
        lastViewSize = size;
        WidgetTree::subtreeAt(shownNode, Path()).resizeAll(context);
    }
    layoutPending = false;
}

void SettingsPopupFrame::handleOwnCommand(Symbol what, const Message& message, MessageList* replies)
{
    // "out" steps back one page on the stack.
    if (hasBack && what == "back"_sym)
        life.goToPage(Path("out"));
    else if (hasBack && what == "update_paths"_sym)
    {
        if (shownNode) shownNode->enableMenuLinks(*shownNode);
    }
    else
        handleCommand(message, replies);
}

void SettingsPopupFrame::handleParam(const Message& message, MessageList* replies)
{
    // The reply list may be null, and then nothing is passed up.
    if (replies) replies->pushCopy(message);
}

void SettingsPopupFrame::prepareDrawing(const PropertyTree& theme, PopupColours&)
{
    themeForDrawing(theme);
}
