#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/NameMaker.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/widgets/View.h"
#include "gui/widgets/labels/TextLabel.h"
#include "product/view/resources/ViewLayoutConstants.h"

// The makers the module sections build the main view with. Each creates one
// widget (or a few lines) with the product's look, names it and inserts it
// into one of the root view's two trees: dials and jacks into the main widget
// tree (input, parameters, signals), labels, titles, separators and lines into
// the root view's background tree (drawn, no input). All positions and sizes
// are grid units of the 10 x 7 view, y downwards; makers take absolute
// positions unless they take an origin.
//
// Names: given (a text split at '/'), parameter-derived (the parameter path
// with '/' replaced by '-', one element: "osc/index_p" gives osc-index_p) or
// automatic (the view's name maker: "A", "B", ..., "Z", "BA", ... in creation
// order across every section). A name that already holds a widget has it
// replaced and destroyed.
//
// Colour arguments are a theme colour key (text) or an RGBA float array,
// stored unchanged. Widgets put in the main tree get "visible" 1, so that the
// root view draws them.
//
// The jack classes live in a higher folder than this kit, so the jack makers
// are templates on the jack class: addPatcherInput<PatcherInput>(...).
//
// Without a root view the makers make nothing. Nothing reports failure.
// [main-thread]
class ViewWidgetKit
{
public:
    ViewWidgetKit(kq::View* rootView, kq::NameMaker& names, const ViewLayoutConstants& layout);

    // Module dials of the five sizes, named as given; "ticks" is stored as an
    // int, "draw_number" 1.
    void addTinyDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                     const kq::Value& color, const kq::Value& indicator, int ticks);
    void addSmallDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                      const kq::Value& color, const kq::Value& indicator, int ticks);
    void addMediumDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                       const kq::Value& color, const kq::Value& indicator, int ticks);
    void addLargeDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                      const kq::Value& color, const kq::Value& indicator, int ticks);
    void addHugeDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                     const kq::Value& color, const kq::Value& indicator, int ticks);

    // The small bipolar dial of a patch amount, behind the other widgets.
    void addAmountDial(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                       const kq::Value& indicator);
    // An amount dial that is also the patcher's output jack n ("patcher_out").
    void addDestinationDial(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                            const kq::Value& indicator, int jack);
    // The small unipolar dial of a module's output level.
    void addOutputDial(const kq::Text& param, kq::Vec2 center, const kq::Value& color,
                       const kq::Value& indicator);

    // A one-line label whose box lies just below the anchor, named as given
    // (split at '/') or, without a name, automatically. Returns the label,
    // owned by the background tree, for further changes.
    TextLabel* addLabel(const kq::Text& text, kq::Vec2 anchor, const kq::Text& name = kq::Text());
    TextLabel* addSmallLabel(const kq::Text& text, kq::Vec2 anchor);
    // A section title at the top or bottom of the section rectangle, named by
    // its text split at '/'.
    TextLabel* addSectionTitle(const kq::Text& title, const kq::Rect& section, bool atBottom);

    // A rule from p1 to p2, its box grown 0.125 across the line. Vertical when
    // |dy| > |dx|, horizontal otherwise (equal counts as horizontal).
    void addSeparator(kq::Vec2 p1, kq::Vec2 p2);
    void addThinSeparator(kq::Vec2 p1, kq::Vec2 p2);

    // A thin polyline (at most eight points kept) with an optional arrowhead
    // at its last point.
    void addArrowLine(const std::vector<kq::Vec2>& points, bool arrowheadAtEnd);
    // From the bottom of an amount dial centred on c down to just above a
    // label anchored at height y.
    void addDownArrow(kq::Vec2 c, float y);
    // The arrows from the destination dials of columns 1, 3 and 5 up to the
    // module dials; column 3 leaves a gap at the height of column 2's dial.
    void addEnvelopeArrows(std::function<kq::Vec2(int)> dialPosition,
                           std::function<kq::Vec2(int)> destinationPosition);

    // Input jack n (a modulation source) centred on origin + position.
    template <class Jack>
    Jack* addPatcherInput(const kq::Text& name, int jack, kq::Vec2 position, kq::Vec2 origin,
                          const kq::Value& color, const kq::Value& indicator)
    {
        return addMain<Jack>(kq::pathFromText(name),
                             patcherInputProperties(jack, position, origin, color, indicator));
    }
    // Trigger output jack n whose bottom edge is centred on p.
    template <class Jack>
    Jack* addTrigInput(const kq::Text& param, kq::Vec2 p, const kq::Value& color, int jack)
    {
        return addMain<Jack>(paramDerivedName(param), trigInputProperties(p, color, jack));
    }

    // Section layout operations; each section passes its own constants.

    // Column i of a zigzag row pair: x = x0 + i × dx; even columns on the
    // lower row yLow, odd columns on the upper row yHigh - 0.08; plus origin.
    static kq::Vec2 zigzagPosition(kq::Vec2 origin, float x0, float dx, float yHigh, float yLow,
                                   int i);
    // Column i of a straight row: origin + (x0 + i × dx, row).
    static kq::Vec2 rowPosition(kq::Vec2 origin, float x0, float dx, float row, int i);
    // A thin vertical rule from origin + (x, y) down to the section's bottom
    // edge at origin.y + sectionHeight.
    void addColumnSeparator(kq::Vec2 origin, float sectionHeight, float x, float y);
    // An arrow from origin + (x1, y) straight to height a, then along the line
    // towards (x2, b), stopping at height c (all relative to origin). With
    // b = a the slanted part has no direction and the arrow ends at (x1, c).
    void addBentArrow(kq::Vec2 origin, float a, float b, float c, float x1, float y, float x2);
    // The geometry of a section's rows of side labels.
    struct SideLabelRows
    {
        kq::Vec2 origin;
        kq::Rect rect; // the labelled widgets' rectangle, relative to origin
        float margin;  // between that rectangle and the label
        float labelWidth;
        kq::Vec2 base;  // the rows' base point, relative to origin
        float firstRow; // offset of row 0 below the base point
        float rowHeight;
        float gap; // between rows
    };
    // A small label beside row `row`: left of the rectangle, right-aligned,
    // when `right` is true, else right of it, left-aligned; automatic name.
    TextLabel* addSideLabel(const kq::Text& text, int row, bool right, const SideLabelRows& rows);

    // A widget a section builds itself into the main tree, named as given
    // and drawn like the kit's own; nothing without a root view.
    template <class W> W* addWidget(const char* name, std::vector<kq::NamedValue> properties)
    {
        return addMain<W>(kq::Path(name), std::move(properties));
    }
    // Sets properties of the main tree's widget at the name, if there is one.
    void setProperties(const char* name, std::initializer_list<kq::NamedValue> properties);

    std::vector<kq::NamedValue> patcherInputProperties(int jack, kq::Vec2 position, kq::Vec2 origin,
                                                       const kq::Value& color,
                                                       const kq::Value& indicator) const;
    std::vector<kq::NamedValue> trigInputProperties(kq::Vec2 p, const kq::Value& color,
                                                    int jack) const;

    // "osc/index_p" gives the one-element path osc-index_p.
    static kq::Path paramDerivedName(const kq::Text& param);
    // The box of size w x h centred on c.
    static kq::Rect centeredBox(kq::Vec2 c, float w, float h);

private:
    template <class W> W* addMain(const kq::Path& name, std::vector<kq::NamedValue> properties)
    {
        if (!mRoot) return nullptr;
        properties.push_back({"visible", 1});
        return mRoot->addWidget<W>(name, properties);
    }
    void addModuleDial(const kq::Text& name, const kq::Text& param, kq::Vec2 center,
                       const kq::Value& color, const kq::Value& indicator, int ticks,
                       const kq::Rect& box, float size, float drop, const kq::Value& textSize,
                       const kq::Value& centerAdjust);
    std::vector<kq::NamedValue> amountDialProperties(const kq::Text& param, kq::Vec2 center,
                                                     const kq::Value& color,
                                                     const kq::Value& indicator,
                                                     bool bipolar) const;
    TextLabel* addLabelSized(const kq::Text& text, kq::Vec2 anchor, float textSize,
                             const kq::Text& name);
    kq::Rect separatorBox(kq::Vec2 p1, kq::Vec2 p2, bool& vertical) const;

    kq::View* mRoot;
    kq::NameMaker& mNames;
    const ViewLayoutConstants& mLayout;
};

// The cord colour key of a module colour key: a text ending in "_color" with
// that ending replaced by "_cord_color"; undefined for anything else.
kq::Value makeCordColor(const kq::Value& color);

// Adds dx to the width of the widget's "bounds" and moves its
// "center_adjust" ((0, 0) when absent or not a float array) dx/2 to the left,
// so that a dial grows to the right while its drawn centre stays.
void widenKeepingCenter(kq::Widget& widget, float dx);
