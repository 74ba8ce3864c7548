/*
 * Builds and lays out the parameter popup. It has a title bar with back, close and move buttons, a
 * home page of menu buttons, the lfo, learn, locks and number pages whose widgets follow
 * "*"-prefixed parameters, and a flash panel. Every child is created once at construction.
 * layoutPages places them whenever the life cycle passes a content box, then flags a pending
 * resize. showPage and updateMoveButtons switch pages and set the title buttons. enablePageButtons
 * disables menu buttons whose page reports no enabled parameter widget.
 */
#include "gui/popups/param/PopupParamUtils.h"

#include <string>

#include "gui/framework/popups/PartLayout.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/labels/NumberField.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"

namespace kq
{

namespace
{
constexpr float kMenuTextSize = 0.28305f;
constexpr float kKeyTextSize = 0.2122875f;
// The side of each square title button. It also sets how far the message label and the corner
// buttons sit from the edges.
constexpr float kTitleButton = 0.375f;

// Both colours share the same RGB. The dial body uses alpha 0.352 and the indicator full alpha.
Value dialColour() { return Value({0.0313f, 0.0784f, 0.313f, 0.352f}); }
Value dialIndicator() { return Value({0.0313f, 0.0784f, 0.313f, 1.f}); }

// The list properties of a chooser of the pages.
std::vector<NamedValue> chooserProperties(const char* param)
{
    return {{"param", param},         {"font", "rarozovivez"}, {"text_size", kMenuTextSize},
            {"stroke_width", 0.03125f}, {"item_height", 0.25f},  {"item_width", 0.75f},
            {"visible", 1}};
}

std::vector<NamedValue> dialProperties(const char* param)
{
    return {{"param", param},      {"color", dialColour()}, {"indicator", dialIndicator()},
            {"outline", 0},        {"size", 0.4f},          {"feature_scale", 2.f},
            {"text_size", 0.75f},  {"visible", 1}};
}

// Pages carry no "visible" of their own; showPage decides which page shows. The category is what
// updateMoveButtons reads to pick the "movable_" flag.
std::vector<NamedValue> pageProperties(const char* moveCategory)
{
    std::vector<NamedValue> p{{"z", -2}, {"draw_background", 0}};
    if (moveCategory) p.push_back({"move_category", moveCategory});
    return p;
}

// Appends extra properties after a shared base list, for example dialProperties plus "precision".
std::vector<NamedValue> with(std::vector<NamedValue> p, std::initializer_list<NamedValue> more)
{
    p.insert(p.end(), more.begin(), more.end());
    return p;
}
} // namespace

// Each name matches a keypad button's widget name under "menu/number", and layoutPages uses the
// names to find the buttons. The cells fill a 4 by 4 grid; "key_enter" is the only key that spans
// two cells.
const std::array<GridCell, 15>& PopupParamUtils::keypadCells()
{
    static const std::array<GridCell, 15> cells{{
        {Text("key_7"), 0, 0, 1, 1},         {Text("key_8"), 1, 0, 1, 1},
        {Text("key_9"), 2, 0, 1, 1},         {Text("key_sign"), 3, 0, 1, 1},
        {Text("key_4"), 0, 1, 1, 1},         {Text("key_5"), 1, 1, 1, 1},
        {Text("key_6"), 2, 1, 1, 1},         {Text("key_clear"), 3, 1, 1, 1},
        {Text("key_1"), 0, 2, 1, 1},         {Text("key_2"), 1, 2, 1, 1},
        {Text("key_3"), 2, 2, 1, 1},         {Text("key_backspace"), 3, 2, 1, 1},
        {Text("key_0"), 0, 3, 1, 1},         {Text("key_point"), 1, 3, 1, 1},
        {Text("key_enter"), 2, 3, 2, 1},
    }};
    return cells;
}

PopupParamUtils::PopupParamUtils(WidgetTree* node, const std::vector<NamedValue>& properties)
    : PopupView(node, properties, PopupLifeCycleConfig::paramPopup())
{
    buildChildren();
}

PopupParamUtils::PopupParamUtils(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : PopupParamUtils(node, std::vector<NamedValue>(properties))
{
}

PopupParamUtils::~PopupParamUtils() = default;

void PopupParamUtils::buildChildren()
{
    // Read only here. Changing "show_extras" later neither adds the locks button nor changes the
    // number of home rows.
    showExtras = boolAt(Path("show_extras"), true);
    setProperty(Path("content_size"), Value({0.f, 0.f, 2.25f, 2.25f}));
    // The number entry starts at "0", matching the field's initial text below.
    keypad.numberText = Text("0");
    // Shown by the state alone: a closed popup paints nothing, and "open" set
    // straight from "closed" must be drawn by the parent view.
    if (!valueAt("visible")) setBoolProperty(Path("visible"), true);
    // Without a widget tree there is nowhere to add children, so the popup keeps only its
    // properties.
    if (!shownNode) return;

    // Every child is given "visible" 1 (the widgets' default): the views
    // draw and animate only children that say so. The pages are shown by
    // showPage; the move buttons by updateMoveButtons.
    addWidget<View>(Path("title"), {{"z", -2}, {"draw_background", 0}, {"visible", 1}});
    addWidget<SVGButton>(Path("title/back"), {{"glyph", "back"}, {"action", "back"}, {"visible", 1}});
    addWidget<SVGButton>(Path("title/close"),
                         {{"glyph", "close"}, {"action", "close"}, {"visible", 1}});
    // The move buttons start hidden. updateMoveButtons shows them when "show_move_buttons" is set.
    addWidget<SVGButton>(Path("title/move_prev"), {{"glyph", "triangle_left"},
                                                   {"action", "move_popup_previous"},
                                                   {"visible", 0}});
    addWidget<SVGButton>(Path("title/move_next"), {{"glyph", "triangle_right"},
                                                   {"action", "move_popup_next"},
                                                   {"visible", 0}});

    addWidget<View>(Path("menu"), {{"z", -1}, {"draw_background", 0}, {"visible", 1}});
    addWidget<View>(Path("menu/home"), {{"z", -1}, {"draw_background", 0}});
    const auto homeButton = [this](const char* path, const char* text, const char* action) {
        addWidget<TextButton>(Path(path), {{"text", text},
                                           {"text_size", kMenuTextSize},
                                           {"action", action},
                                           {"visible", 1}});
    };
    homeButton("menu/home/lfo_button", "LFO", "lfo");
    homeButton("menu/home/learn_button", "learn", "learn");
    if (showExtras) homeButton("menu/home/locks_button", "locks", "locks");
    homeButton("menu/home/number_button", "num", "number");
    // The separator's item count matches the buttons made above: 4 with the locks button, 3
    // without it.
    addWidget<MenuSeparator>(Path("menu/home/separator"),
                             {{"items", showExtras ? 4 : 3}, {"visible", 1}});

    // Each page's move category names the "movable_" property that enables the move buttons on
    // that page. For example, "lfoable" reads "movable_lfoable"; the number page uses "any".
    addWidget<View>(Path("menu/lfo"), pageProperties("lfoable"));
    // The "*" in each parameter path stands for the target. It is replaced by the target path,
    // because this popup keeps rewritesStarPaths on.
    addWidget<ItemChooser>(Path("menu/lfo/shape"), chooserProperties("*/lfo/shape"));
    addWidget<ItemChooser>(Path("menu/lfo/sync"), chooserProperties("*/lfo/sync"));
    addWidget<Dial>(Path("menu/lfo/rate"), with(dialProperties("*/lfo/rate"), {{"precision", 3}}));
    addCaptionLabel<TextLabel>(Path("menu/lfo/rate_label"), Text("rate"), 0.5f, Vec2(0.f, 0.f));
    addWidget<Dial>(Path("menu/lfo/ratio"),
                    with(dialProperties("*/lfo/ratio"),
                         {{"detents", Value({0.125f, 0.25f, 1.f / 3.f, 0.5f, 1.f, 2.f, 3.f, 4.f,
                                             5.f, 6.f, 7.f, 8.f})},
                          {"precision", 3}}));
    addCaptionLabel<TextLabel>(Path("menu/lfo/ratio_label"), Text("ratio"), 0.5f, Vec2(0.f, 0.f));
    addWidget<Dial>(Path("menu/lfo/amount"),
                    with(dialProperties("*/lfo/amount"), {{"bipolar", 1}, {"precision", 3}}));
    addCaptionLabel<TextLabel>(Path("menu/lfo/amount_label"), Text("amount"), 0.5f,
                               Vec2(0.f, 0.f));
    addWidget<MenuSeparator>(Path("menu/lfo/separator"), {{"items", 4}, {"visible", 1}});

    addWidget<View>(Path("menu/learn"), pageProperties("learnable"));
    addWidget<ItemChooser>(Path("menu/learn/source"),
                           with(chooserProperties("*/learn/source"),
                                {{"send_values_from_list", 1}, {"vertical_overflow", 1}}));
    addCaptionLabel<TextLabel>(Path("menu/learn/source_label"), Text("source"), 0.5f,
                               Vec2(0.f, 0.f));
    addWidget<Dial>(Path("menu/learn/amount"),
                    with(dialProperties("*/learn/amount"), {{"bipolar", 1}}));
    addCaptionLabel<TextLabel>(Path("menu/learn/amount_label"), Text("amount"), 0.5f,
                               Vec2(0.f, 0.f));
    addWidget<MenuSeparator>(Path("menu/learn/separator"),
                             {{"items", 2}, {"horiz", 1}, {"visible", 1}});

    addWidget<View>(Path("menu/locks"), pageProperties("lockable"));
    addWidget<ItemChooser>(Path("menu/locks/lock"), chooserProperties("*/lock"));
    addCaptionLabel<TextLabel>(Path("menu/locks/lock_label"), Text("lock"), 0.5f, Vec2(0.f, 0.f));
    addWidget<TextButton>(Path("menu/locks/clear_locks"), {{"text", "clear all locks"},
                                                           {"text_size", kMenuTextSize},
                                                           {"action", "clear_locks"},
                                                           {"visible", 1}});
    addWidget<MenuSeparator>(Path("menu/locks/separator"), {{"items", 2}, {"visible", 1}});

    addWidget<View>(Path("menu/number"), pageProperties("any"));
    // Makes ten digit buttons, key_0 to key_9, each labelled with its own digit and acting with
    // it. For example, '7' gives the name "key_7", the label "7" and the action "key/7".
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        const Text d{std::string_view(&digit, 1)};
        addKeypadButton(concat(Text("key_"), d), d, d);
    }
    addKeypadButton(Text("key_point"), Text("."), Text("point"));
    addKeypadButton(Text("key_sign"), Text("+/-"), Text("sign"));
    addKeypadButton(Text("key_clear"), Text("C"), Text("clear"));
    addKeypadButton(Text("key_backspace"), Text("del"), Text("backspace"));
    addKeypadButton(Text("key_enter"), Text("enter"), Text("enter"));
    addWidget<GridSeparator>(Path("menu/number/separator"), {{"visible", 1}});
    addWidget<NumberField>(Path("menu/number/field"), {{"param", "*"},
                                                       {"font", "rarozovivez"},
                                                       {"text_size", kKeyTextSize},
                                                       {"h_align", "center"},
                                                       {"v_align", "middle"},
                                                       {"text_color", "paper"},
                                                       {"text", "0"},
                                                       {"visible", 1}});

    // The panel is zero-sized and disabled at first. Its z of 2 is the highest of the children,
    // above the title (-2) and the menu (-1).
    addWidget<Panel>(Path("flash_panel"), {{"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                           {"enabled", 0},
                                           {"color", Value({1.f, 1.f, 1.f, 1.f})},
                                           {"z", 2},
                                           {"visible", 1}});
}

void PopupParamUtils::addKeypadButton(const Text& name, const Text& label, const Text& action)
{
    // The widget path is "menu/number/" plus the name, and the action is "key/" plus the action,
    // for example "key/backspace".
    addWidget<TextButton>(Path("menu/number") + pathFromText(name),
                          {{"text", label},
                           {"text_size", kKeyTextSize},
                           {"action", Value(concat(Text("key/"), action))},
                           {"visible", 1}});
}

void PopupParamUtils::layoutPages(const Rect& content)
{
    const float w = content.width();
    const float h = content.height();
    const Rect whole(0.f, 0.f, w, h);
    // body leaves 0.125 at each side and 0.25 at the top and bottom. With the 2.25 content it is 2
    // by 1.75, placed at (0.125, 0.25).
    const Rect body(0.125f, 0.25f, w - 0.25f, h - 0.5f);
    static const Symbol rows("rows");
    static const Symbol horiz("horiz");
    const auto boundsAt = [this](const char* path) {
        const Widget* widget = WidgetTree::widgetAt(shownNode, Path(path));
        // A missing widget gives an empty Rect, so its caption lands at (-0.5, -0.25).
        return widget ? getBoundsProperty(*widget) : Rect();
    };
    // A caption inside the bottom quarter unit of the widget it names.
    const auto caption = [&](const char* label, const char* of) {
        const Rect r = boundsAt(of);
        // The caption is centred, 1 unit wide and 0.25 high. For a dial at x 0.125 with width 1
        // and bottom 2, the caption goes at (0.125, 1.75).
        place(label, Rect(r.x() + r.width() * 0.5f - 0.5f, r.bottom() - 0.25f, 1.f, 0.25f));
    };
    const auto down16 = [](Rect r) {
        // Moves a rect 1/16 unit down without changing its size.
        r.setY(r.y() + 1.f / 16.f);
        return r;
    };

    place("menu", whole);
    place("menu/home", whole);
    // The home page has n rows. The number button always takes the last one: index 3 with extras,
    // or index 2 without.
    const int n = showExtras ? 4 : 3;
    place("menu/home/lfo_button", partRectForCount(0, n, body, rows));
    place("menu/home/learn_button", partRectForCount(1, n, body, rows));
    if (showExtras) place("menu/home/locks_button", partRectForCount(2, n, body, rows));
    place("menu/home/number_button", partRectForCount(n - 1, n, body, rows));
    place("menu/home/separator", body);

    place("menu/lfo", whole);
    place("menu/lfo/shape", partRectForCount(0, 4, body, rows));
    place("menu/lfo/sync", partRectForCount(1, 4, body, rows));
    // Rate and ratio share the third row and get the same rect.
    place("menu/lfo/rate", down16(partRectForCount(2, 4, body, rows)));
    place("menu/lfo/ratio", down16(partRectForCount(2, 4, body, rows)));
    place("menu/lfo/amount", down16(partRectForCount(3, 4, body, rows)));
    place("menu/lfo/separator", body);
    caption("menu/lfo/rate_label", "menu/lfo/rate");
    caption("menu/lfo/ratio_label", "menu/lfo/ratio");
    caption("menu/lfo/amount_label", "menu/lfo/amount");

    place("menu/learn", whole);
    place("menu/learn/source", partRectForCount(0, 2, body, horiz));
    place("menu/learn/amount", partRectForCount(1, 2, body, horiz));
    place("menu/learn/separator", body);
    caption("menu/learn/source_label", "menu/learn/source");
    caption("menu/learn/amount_label", "menu/learn/amount");

    place("menu/locks", whole);
    place("menu/locks/lock", partRectForCount(0, 2, body, rows));
    // The clear button takes the second row, passed through shrink by 1/16 unit.
    place("menu/locks/clear_locks", shrink(partRectForCount(1, 2, body, rows), 1.f / 16.f));
    place("menu/locks/separator", body);
    caption("menu/locks/lock_label", "menu/locks/lock");

    place("menu/number", whole);
    // keys narrows body by 0.125 at the top and bottom. With body at 2 by 1.75, keys is 2 by 1.5,
    // so each cell is 0.5 wide and 0.3 high.
    const Rect keys(body.x(), body.y() + 0.125f, body.width(), body.height() - 0.25f);
    const float cw = keys.width() / 4.f;
    // Five rows: four for the keypad cells and one for the field below them.
    const float ch = keys.height() / 5.f;
    for (const GridCell& cell : keypadCells())
    {
        const Path path = Path("menu/number") + pathFromText(cell.name);
        if (Widget* key = WidgetTree::widgetAt(shownNode, path))
        {
            setBoundsProperty(*key, Rect(keys.x() + cell.column * cw, keys.y() + cell.row * ch,
                                         cell.columnSpan * cw, cell.rowSpan * ch));
            key->dirty = true;
        }
    }
    // The field takes the fifth row across all four columns; the grid separator covers the first
    // four rows.
    place("menu/number/field", Rect(keys.x(), keys.y() + 4.f * ch, 4.f * cw, ch));
    place("menu/number/separator", Rect(keys.x(), keys.y(), 4.f * cw, 4.f * ch));
    // The grid lines are rebuilt from the same cells and cell size, and only when the separator is
    // a GridSeparator.
    if (auto* grid = dynamic_cast<GridSeparator*>(
            WidgetTree::widgetAt(shownNode, Path("menu/number/separator"))))
        grid->makeLines(keypadCells(), 4, 4, cw, ch);

    // The title spans the whole content, so its buttons can sit in both the top and bottom
    // corners.
    place("title", whole);
    place("title/back", Rect(0.f, 0.f, kTitleButton, kTitleButton));
    place("title/close", Rect(w - kTitleButton, 0.f, kTitleButton, kTitleButton));
    place("title/move_prev", Rect(0.f, h - kTitleButton, kTitleButton, kTitleButton));
    place("title/move_next", Rect(w - kTitleButton, h - kTitleButton, kTitleButton, kTitleButton));

    // No resize happens here; the flag is left for a later frame step to act on.
    resizePending = true;
}

void PopupParamUtils::layoutContent(const Rect& content) { layoutPages(content); }

// This hook form ignores its view argument, because this popup is itself the view.
void PopupParamUtils::showPage(View&, const Path& page) { showPage(page); }

void PopupParamUtils::showPage(const Path& page)
{
    static const Path home("menu/home");
    static const Path number("menu/number");
    if (Widget* back = WidgetTree::widgetAt(shownNode, Path("title/back")))
    {
        // Back is disabled only on the home page.
        back->setBoolProperty(Path("enabled"), page != home);
        back->dirty = true;
    }
    const Message hide(Path("set_prop/visible"), Value(0), 0);
    // Every widget under "menu" is sent visible 0, then the page widget is sent visible 1.
    WidgetTree::subtreeAt(shownNode, Path("menu")).sendMessageToAll(hide);
    invokeMessageCallback(WidgetTree::widgetAt(shownNode, page),
                          Message(Path("set_prop/visible"), Value(1), 0));
    // "number_entry" is true only while the number page shows.
    setBoolProperty(Path("number_entry"), page == number);
    updateMoveButtons(page);
}

void PopupParamUtils::updateMoveButtons(const Path& page)
{
    const Widget* pageWidget = WidgetTree::widgetAt(shownNode, page);
    // A page without "move_category", or a page with no widget, counts as "any".
    const Text category =
        pageWidget ? pageWidget->textAtOrDefault(Path("move_category"), Text("any")) : Text("any");
    // Stored on the popup each time a page shows, so it names the current page's category.
    setTextProperty(Path("move_category"), category);
    const bool show = boolAt(Path("show_move_buttons"), false);
    std::string flag("movable_");
    flag.append(category.view());
    // Moving is enabled only when the buttons are shown and the page's "movable_<category>" flag
    // is set, for example "movable_lfoable".
    const bool movable = show && boolAt(Path(flag.c_str()), false);
    for (const char* path : {"title/move_prev", "title/move_next"})
    {
        if (Widget* button = WidgetTree::widgetAt(shownNode, Path(path)))
        {
            // When "show_move_buttons" is set, the buttons show on every page, even where they
            // stay disabled.
            button->setBoolProperty(Path("visible"), show);
            button->setBoolProperty(Path("enabled"), movable);
            button->dirty = true;
        }
    }
}

void PopupParamUtils::enablePageButtons()
{
    static const Path back("back");
    static const Path next("move_popup_next");
    static const Path previous("move_popup_previous");
    const WidgetTree& all = WidgetTree::subtreeAt(shownNode, Path());
    // Walks every widget of the popup; only widgets with an "action" are changed.
    all.forEachWidget([&](Widget& w) {
        const Value& actionValue = w.valueAt("action");
        if (!actionValue) return;
        const Path action = pathFromText(actionValue.getTextValue());
        // The title's navigation actions have no page, so those buttons are left as they are.
        if (action == back || action == next || action == previous) return;
        // The action names the page to look under. For example, "lfo" looks under "menu/lfo".
        const WidgetTree& page = all.subtreeAt(Path("menu") + action);
        bool present = false;
        page.forEachWidget([&present](Widget&) { present = true; });
        // An action with no page under "menu", such as "close" or a keypad "key/7", stays enabled.
        // An action with a page is enabled only if that page reports an enabled parameter widget.
        const bool enabled = present ? page.hasEnabledParamWidget() : true;
        w.setBoolProperty(Path("enabled"), enabled);
        w.dirty = true;
    });
}

} // namespace kq
