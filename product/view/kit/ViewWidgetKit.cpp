/*
 * Builds the product's widgets from layout constants and the positions callers pass: most makers
 * compute a box in grid units, gather named properties and insert one widget, either into the main
 * tree through addMain, which appends "visible" 1, or into the root view's background tree. The
 * five dial sizes all run through addModuleDial, and the three amount-dial kinds all run through
 * amountDialProperties, so they differ only in the constants and the few properties they pass.
 * Labels, separators and lines without a given name take the shared name maker's next name, so
 * those names depend on the order of calls across every section. The free helpers at the end
 * derive a cord colour key from a colour key and widen an existing dial in place.
 */
#include "product/view/kit/ViewWidgetKit.h"

#include <cmath>
#include <string>

#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/Line.h"
#include "gui/widgets/decor/Separator.h"

namespace
{
constexpr float kQuarterTurn = 1.5707964f; // π/2: the amount dials start at the bottom
// The a1 of every amount dial; a1 - a0 is exactly one full turn, so the sweep goes once round from
// the bottom.
constexpr float kFiveQuarterTurns = 7.853982f;
// Passed unchanged as the "font" property of ordinary and side labels; section titles use the
// other font.
constexpr const char* kLabelFont = "vavodivudavururavo";
constexpr const char* kTitleFont = "revozursansexp";

// The two-element float array form that "center_adjust" takes.
kq::Value vecValue(kq::Vec2 v)
{
    return kq::Value({v.x(), v.y()});
}

// Appends the jack number in decimal, with no separator: ("patcher", 3) gives "patcher3" and
// ("patcher_in_", 3) gives "patcher_in_3".
kq::Text jackText(const char* prefix, int jack)
{
    return kq::Text((std::string(prefix) + std::to_string(jack)).c_str());
}
} // namespace

// Holds the root view by pointer and the name maker and layout by reference, none owned, so all
// three must outlive the kit; a null root view turns every maker into a no-op.
ViewWidgetKit::ViewWidgetKit(kq::View* rootView, kq::NameMaker& names,
                             const ViewLayoutConstants& layout)
    : mRoot(rootView), mNames(names), mLayout(layout)
{
}

// Builds the Symbol from the whole string with its explicit length, so the result stays one path
// element instead of being split at '/'; a parameter without '/' keeps its name.
kq::Path ViewWidgetKit::paramDerivedName(const kq::Text& param)
{
    std::string name = param.toString();
    for (char& c : name)
        if (c == '/') c = '-';
    return kq::Path(kq::Symbol(name.c_str(), name.size()));
}

// Looks only in the root view's shown node; a missing root, shown node or widget makes the call do
// nothing. Properties are set in list order, so a repeated name ends with its last value.
void ViewWidgetKit::setProperties(const char* name,
                                  std::initializer_list<kq::NamedValue> properties)
{
    if (!mRoot || !mRoot->shownNode) return;
    kq::Widget* w = mRoot->shownNode->widgetAt(kq::Path(name));
    if (!w) return;
    for (const kq::NamedValue& p : properties)
        w->setProperty(p.name, p.value);
}

// Example: c (2, 3), w 0.5, h 0.4 gives x 1.75, y 2.8, size 0.5 x 0.4.
kq::Rect ViewWidgetKit::centeredBox(kq::Vec2 c, float w, float h)
{
    return kq::Rect(c.x() - w / 2.f, c.y() - h / 2.f, w, h);
}

// Shared body of the five dial sizes. The centre is moved drop downwards (y grows downwards)
// before the box is centred on it.
void ViewWidgetKit::addModuleDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                  const kq::Value& color, const kq::Value& indicator, int ticks,
                                  const kq::Rect& box, float size, float drop,
                                  const kq::Value& textSize, const kq::Value& centerAdjust)
{
    const kq::Vec2 c(center.x(), center.y() + drop);
    std::vector<kq::NamedValue> p{{"bounds", centeredBox(c, box.width(), box.height()).toValue()},
                                  {"size", size}};
    // An undefined Value tests false, so text_size here and center_adjust below are left unset
    // unless the size passes one; only the tiny size passes a text size.
    if (textSize) p.push_back({"text_size", textSize});
    p.push_back({"color", color});
    p.push_back({"indicator", indicator});
    p.push_back({"ticks", ticks});
    p.push_back({"param", param});
    p.push_back({"draw_number", 1});
    if (centerAdjust) p.push_back({"center_adjust", centerAdjust});
    addMain<kq::Dial>(kq::pathFromText(name), std::move(p));
}

void ViewWidgetKit::addTinyDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                const kq::Value& color, const kq::Value& indicator, int ticks)
{
    // No drop, no center_adjust, but an explicit text size from the layout.
    addModuleDial(name, param, center, color, indicator, ticks, mLayout.tinyDialBounds,
                  mLayout.tinyDialSize, 0.f, kq::Value(mLayout.tinyDialTextSize), kq::Value());
}

void ViewWidgetKit::addSmallDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                 const kq::Value& color, const kq::Value& indicator, int ticks)
{
    // The only size whose centre drops (by smallDialDrop), and its center_adjust is the fixed (0,
    // 0.01) rather than a layout value.
    addModuleDial(name, param, center, color, indicator, ticks, mLayout.smallDialBounds,
                  mLayout.smallDialSize, mLayout.smallDialDrop, kq::Value(),
                  kq::Value({0.f, 0.01f}));
}

void ViewWidgetKit::addMediumDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                  const kq::Value& color, const kq::Value& indicator, int ticks)
{
    addModuleDial(name, param, center, color, indicator, ticks, mLayout.mediumDialBounds,
                  mLayout.mediumDialSize, 0.f, kq::Value(),
                  vecValue(mLayout.mediumDialCenterAdjust));
}

void ViewWidgetKit::addLargeDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                 const kq::Value& color, const kq::Value& indicator, int ticks)
{
    addModuleDial(name, param, center, color, indicator, ticks, mLayout.largeDialBounds,
                  mLayout.largeDialSize, 0.f, kq::Value(), vecValue(mLayout.largeDialCenterAdjust));
}

void ViewWidgetKit::addHugeDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                                const kq::Value& color, const kq::Value& indicator, int ticks)
{
    addModuleDial(name, param, center, color, indicator, ticks, mLayout.hugeDialBounds,
                  mLayout.hugeDialSize, 0.f, kq::Value(), vecValue(mLayout.hugeDialCenterAdjust));
}

// The list the amount, destination and output dials share, in push order; bipolar adds "bipolar" 1
// and "trigger_popup" 0, so output dials leave both unset.
std::vector<kq::NamedValue>
ViewWidgetKit::amountDialProperties(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                                    const kq::Value& indicator, bool bipolar) const
{
    const kq::Rect& box = mLayout.amountDialBounds;
    std::vector<kq::NamedValue> p{
        {"bounds", centeredBox(center, box.width(), box.height()).toValue()},
        {"color", color},
        {"indicator", indicator},
        {"a0", kQuarterTurn},
        {"a1", kFiveQuarterTurns}};
    if (bipolar) p.push_back({"bipolar", 1});
    p.push_back({"draw_number", 0});
    p.push_back({"opaque_bg", 1});
    p.push_back({"clip_indicator", 0});
    p.push_back({"size", mLayout.amountDialSize});
    p.push_back({"param", param});
    if (bipolar) p.push_back({"trigger_popup", 0});
    // The z value of -1 is what places amount dials behind the other widgets.
    p.push_back({"z", -1});
    return p;
}

void ViewWidgetKit::addAmountDial(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                                  const kq::Value& indicator)
{
    // Named after the parameter, so a second dial for the same parameter replaces the first.
    addMain<kq::Dial>(paramDerivedName(param),
                      amountDialProperties(param, center, color, indicator, true));
}

void ViewWidgetKit::addDestinationDial(const kq::Text& param, kq::Vec2 center,
                                       const kq::Value& color, const kq::Value& indicator, int jack)
{
    std::vector<kq::NamedValue> p = amountDialProperties(param, center, color, indicator, true);
    // Appended after the shared list: jack 2 gives "patcher_out" "patcher2".
    p.push_back({"patcher_out", jackText("patcher", jack)});
    addMain<kq::Dial>(paramDerivedName(param), std::move(p));
}

void ViewWidgetKit::addOutputDial(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                                  const kq::Value& indicator)
{
    addMain<kq::Dial>(paramDerivedName(param),
                      amountDialProperties(param, center, color, indicator, false));
}

TextLabel* ViewWidgetKit::addLabelSized(const kq::Text& text, kq::Vec2 anchor, float textSize,
                                        const kq::Text& name)
{
    if (!mRoot) return nullptr;
    // An automatic name advances the shared name maker even though the caller never sees the name.
    const kq::Path path =
        name.empty() ? kq::Path(kq::Symbol(mNames.nextName())) : kq::pathFromText(name);
    const kq::Rect& box = mLayout.labelBounds;
    // The box has labelBounds' size, centred horizontally on anchor.x and vertically on anchor.y +
    // labelOffset.y.
    const kq::Rect bounds(anchor.x() - box.width() / 2.f,
                          anchor.y() + mLayout.labelOffset.y() - box.height() / 2.f, box.width(),
                          box.height());
    return mRoot->addBackgroundWidget<TextLabel>(path, {{"text", text},
                                                        {"bounds", bounds.toValue()},
                                                        {"text_size", textSize},
                                                        {"h_align", "center"},
                                                        {"v_align", "middle"},
                                                        {"font", kLabelFont},
                                                        {"text_spacing", 0.f},
                                                        {"text_color", "ink"}});
}

TextLabel* ViewWidgetKit::addLabel(const kq::Text& text, kq::Vec2 anchor, const kq::Text& name)
{
    return addLabelSized(text, anchor, mLayout.labelTextSize, name);
}

TextLabel* ViewWidgetKit::addSmallLabel(const kq::Text& text, kq::Vec2 anchor)
{
    return addLabelSized(text, anchor, mLayout.smallLabelTextSize, kq::Text());
}

TextLabel* ViewWidgetKit::addSectionTitle(const kq::Text& title, const kq::Rect& section,
                                          bool atBottom)
{
    if (!mRoot) return nullptr;
    const float h = mLayout.titleHeight;
    // At the top the title sits titleInset below the section's top edge; at the bottom its lower
    // edge sits titleInset above the section's bottom. Example: section y 1, height 2, inset 0.1,
    // title height 0.2 gives y 1.1 at the top and 2.7 at the bottom.
    const float y = atBottom ? section.y() + section.height() - mLayout.titleInset - h
                             : section.y() + mLayout.titleInset;
    return mRoot->addBackgroundWidget<TextLabel>(
        kq::pathFromText(title),
        {{"bounds", kq::Rect(section.x(), y, section.width(), h).toValue()},
         {"h_align", "center"},
         {"v_align", "middle"},
         {"text", title},
         {"text_size", 0.14f},
         {"text_spacing", 0.25f},
         {"text_color", "section_color"},
         {"font", kTitleFont}});
}

kq::Rect ViewWidgetKit::separatorBox(kq::Vec2 p1, kq::Vec2 p2, bool& vertical) const
{
    // Spanned from the smaller to the larger coordinate, so that points given
    // in either order give the same positive-sized box.
    const kq::Rect line(std::fmin(p1.x(), p2.x()), std::fmin(p1.y(), p2.y()),
                        std::fabs(p2.x() - p1.x()), std::fabs(p2.y() - p1.y()));
    // Ties count as horizontal: equal points give a box 0 wide and 0.25 tall.
    vertical = line.height() > line.width();
    // Example: (1, 1) to (1, 3) is vertical and gives the box x 0.875, y 1, w 0.25, h 2.
    constexpr float m = 0.125f;
    return vertical ? kq::Rect(line.x() - m, line.y(), line.width() + 2.f * m, line.height())
                    : kq::Rect(line.x(), line.y() - m, line.width(), line.height() + 2.f * m);
}

void ViewWidgetKit::addSeparator(kq::Vec2 p1, kq::Vec2 p2)
{
    if (!mRoot) return;
    bool vertical = false;
    const kq::Rect box = separatorBox(p1, p2, vertical);
    // Unlike the thin variant, this sets no "vert" property; the computed orientation only shapes
    // the box.
    mRoot->addBackgroundWidget<Separator>(
        kq::Path(kq::Symbol(mNames.nextName())),
        {{"bounds", box.toValue()}, {"stroke_width", mLayout.separatorStrokeWidth}});
}

void ViewWidgetKit::addThinSeparator(kq::Vec2 p1, kq::Vec2 p2)
{
    if (!mRoot) return;
    bool vertical = false;
    const kq::Rect box = separatorBox(p1, p2, vertical);
    mRoot->addBackgroundWidget<Separator>(kq::Path(kq::Symbol(mNames.nextName())),
                                          {{"bounds", box.toValue()},
                                           {"vert", vertical ? 1 : 0},
                                           {"stroke_width", mLayout.thinStrokeWidth}});
}

void ViewWidgetKit::addArrowLine(const std::vector<kq::Vec2>& points, bool arrowheadAtEnd)
{
    if (!mRoot) return;
    // Every line gets the thin stroke width and the layout's arrowhead size and width; the points
    // go in as a separate argument, not as a property.
    mRoot->addBackgroundWidget<Line>(kq::Path(kq::Symbol(mNames.nextName())),
                                     {{"stroke_width", mLayout.thinStrokeWidth},
                                      {"arrowhead_end", arrowheadAtEnd ? 1 : 0},
                                      {"arrowhead_size", mLayout.arrowheadSize},
                                      {"arrowhead_width", mLayout.arrowheadWidth}},
                                     points);
}

void ViewWidgetKit::addDownArrow(kq::Vec2 c, float y)
{
    // The line starts at the amount dial's lower edge, half its bounds height below c, and stops
    // arrowEndGap above the label box top at y + labelBoxTop.
    const float dialBottom = c.y() + mLayout.amountDialBounds.height() / 2.f;
    const float labelTop = y + mLayout.labelBoxTop - mLayout.arrowEndGap;
    addArrowLine({kq::Vec2(c.x(), dialBottom), kq::Vec2(c.x(), labelTop)}, true);
}

void ViewWidgetKit::addEnvelopeArrows(std::function<kq::Vec2(int)> dialPosition,
                                      std::function<kq::Vec2(int)> destinationPosition)
{
    // Positions come only from the two callbacks, which are called with columns 1, 3 and 5 (and 2
    // for the gap); a missing callback makes nothing.
    if (!dialPosition || !destinationPosition) return;
    const float dialTop = mLayout.amountDialBounds.height() / 2.f;
    constexpr float kBelowModuleDial = 0.215f;
    constexpr float kGap = 0.185f;            // where the arrow passes column 2's dial
    constexpr float kGapOffset = 0.01734375f; // from that dial's position to the gap's end
    for (int i : {1, 3, 5})
    {
        const kq::Vec2 d = destinationPosition(i);
        const kq::Vec2 e = dialPosition(i);
        // The arrow leaves the top edge of the destination dial, half the amount dial height above
        // its centre, and ends kBelowModuleDial below the module dial's centre.
        const kq::Vec2 start(d.x(), d.y() - dialTop);
        const kq::Vec2 end(d.x(), e.y() + kBelowModuleDial);
        if (i != 3)
        {
            addArrowLine({start, end}, true);
            continue;
        }
        // Column 3 is drawn as two lines: the first stops without an arrowhead at g + kGap, the
        // second resumes at g, leaving that stretch undrawn. Example: column 2's dial at y 2.0
        // gives a gap from 2.0173 to 2.2023.
        const float g = dialPosition(2).y() + kGapOffset;
        addArrowLine({start, kq::Vec2(d.x(), g + kGap)}, false);
        addArrowLine({kq::Vec2(d.x(), g), end}, true);
    }
}

std::vector<kq::NamedValue> ViewWidgetKit::patcherInputProperties(int jack, kq::Vec2 position,
                                                                  kq::Vec2 origin,
                                                                  const kq::Value& color,
                                                                  const kq::Value& indicator) const
{
    const kq::Rect& box = mLayout.patcherInputBounds;
    const kq::Vec2 c(origin.x() + position.x(), origin.y() + position.y());
    // The jack is centred on origin + position: origin (1, 2) and position (0.5, 0.25) centre it
    // on (1.5, 2.25).
    std::vector<kq::NamedValue> p{{"bounds", centeredBox(c, box.width(), box.height()).toValue()},
                                  {"color", color},
                                  {"indicator", indicator}};
    // Without a cord colour key the property is left out, and the cords take
    // the jack's colour.
    if (kq::Value cord = makeCordColor(color)) p.push_back({"cord_color", std::move(cord)});
    p.push_back({"patcher_in", jackText("patcher", jack)});
    p.push_back({"signal_name", jackText("patcher_in_", jack)});
    return p;
}

std::vector<kq::NamedValue> ViewWidgetKit::trigInputProperties(kq::Vec2 p, const kq::Value& color,
                                                               int jack) const
{
    const kq::Rect& box = mLayout.trigInputBounds;
    // p is the middle of the box's bottom edge, so the box lies wholly above it: y = p.y - height.
    return {{"bounds",
             kq::Rect(p.x() - box.width() / 2.f, p.y() - box.height(), box.width(), box.height())
                 .toValue()},
            {"color", color},
            {"patcher_out", jackText("patcher", jack)},
            {"points_up", 1}};
}

kq::Vec2 ViewWidgetKit::zigzagPosition(kq::Vec2 origin, float x0, float dx, float yHigh, float yLow,
                                       int i)
{
    constexpr float kUpperRowLift = 0.08f;
    // Example: i 3, x0 0.5, dx 1 gives x origin.x + 3.5 and y origin.y + yHigh - 0.08. A negative
    // odd i gives -1 from %, not 0, so it also lands on the upper row.
    const float y = i % 2 == 0 ? yLow : yHigh - kUpperRowLift;
    return kq::Vec2(origin.x() + x0 + static_cast<float>(i) * dx, origin.y() + y);
}

kq::Vec2 ViewWidgetKit::rowPosition(kq::Vec2 origin, float x0, float dx, float row, int i)
{
    return kq::Vec2(origin.x() + x0 + static_cast<float>(i) * dx, origin.y() + row);
}

void ViewWidgetKit::addColumnSeparator(kq::Vec2 origin, float sectionHeight, float x, float y)
{
    // Because separatorBox orders the ends, a y below sectionHeight still gives the same rule.
    addThinSeparator(kq::Vec2(origin.x() + x, origin.y() + y),
                     kq::Vec2(origin.x() + x, origin.y() + sectionHeight));
}

void ViewWidgetKit::addBentArrow(kq::Vec2 origin, float a, float b, float c, float x1, float y,
                                 float x2)
{
    // Guarded: a slant with no height would put not-a-number points into the line.
    const float t = b != a ? (c - a) / (b - a) : 0.f;
    // t places the end height c along the slant from height a to height b, and the end x is
    // interpolated with it. Example: a 1, b 2, c 1.5, x1 0, x2 1 gives t 0.5 and an end at (0.5,
    // 1.5) from origin; a c outside a..b extrapolates.
    addArrowLine({kq::Vec2(origin.x() + x1, origin.y() + y),
                  kq::Vec2(origin.x() + x1, origin.y() + a),
                  kq::Vec2(origin.x() + x1 + (x2 - x1) * t, origin.y() + c)},
                 true);
}

TextLabel* ViewWidgetKit::addSideLabel(const kq::Text& text, int row, bool right,
                                       const SideLabelRows& rows)
{
    if (!mRoot) return nullptr;
    // With right, the label's right edge sits margin to the left of the rectangle; otherwise its
    // left edge sits margin to the right of the rectangle's right edge.
    const float x = right ? rows.origin.x() + rows.rect.x() - rows.margin - rows.labelWidth
                          : rows.origin.x() + rows.rect.x() + rows.rect.width() + rows.margin;
    // The row's centre minus 0.0625, half the fixed 0.125 label height, so the label is centred on
    // its row. Example: base.y 0, firstRow 0.2, rowHeight 0.3, gap 0.1, row 2 gives y 0.2 + 0.15 +
    // 0.8 - 0.0625 = 1.0875.
    const float y = rows.origin.y() + rows.base.y() + rows.firstRow + rows.rowHeight / 2.f +
                    static_cast<float>(row) * (rows.rowHeight + rows.gap) - 0.0625f;
    return mRoot->addBackgroundWidget<TextLabel>(
        kq::Path(kq::Symbol(mNames.nextName())),
        {{"bounds", kq::Rect(x, y, rows.labelWidth, 0.125f).toValue()},
         {"text", text},
         {"text_size", mLayout.smallLabelTextSize},
         {"h_align", right ? "right" : "left"},
         {"v_align", "middle"},
         {"font", kLabelFont},
         {"text_spacing", 0.f},
         {"text_color", "ink"}});
}

kq::Value makeCordColor(const kq::Value& color)
{
    // Only text qualifies: a float array colour, or a text not ending in "_color", gives the
    // undefined Value, which callers test as false.
    if (color.getType() != kq::Value::kText) return kq::Value();
    const std::string text = color.getTextValue().toString();
    const std::string ending = "_color";
    // The size check comes first so that compare is never given an offset past the text's start;
    // "osc_color" becomes "osc_cord_color".
    if (text.size() < ending.size() ||
        text.compare(text.size() - ending.size(), ending.size(), ending) != 0)
        return kq::Value();
    return kq::Value(
        kq::Text((text.substr(0, text.size() - ending.size()) + "_cord_color").c_str()));
}

// The bounds grow on the right edge only, and center_adjust's x shifts by -dx/2 while its y is
// kept. Example: width 1, adjust (0.1, 0.2), dx 0.4 gives width 1.4 and adjust (-0.1, 0.2).
void widenKeepingCenter(kq::Widget& widget, float dx)
{
    kq::Rect b = kq::Widget::getBoundsProperty(widget);
    kq::Widget::setBoundsProperty(widget, kq::Rect(b.x(), b.y(), b.width() + dx, b.height()));
    const kq::Value& adjust = widget.valueAt("center_adjust");
    float ax = 0.f, ay = 0.f;
    if (adjust.getType() == kq::Value::kFloatArray)
    {
        const float* f = adjust.getFloatArrayPtr();
        const size_t n = adjust.getFloatArraySize();
        if (f && n > 0) ax = f[0];
        if (f && n > 1) ay = f[1];
    }
    // Written back in every case, so a widget that had no center_adjust gains one; a one-element
    // array keeps its x and gets y 0.
    widget.setProperty(kq::Path("center_adjust"), kq::Value({ax - dx / 2.f, ay}));
}
