/*
 * The view and its one panel share state through the view. createResources puts the font and the
 * parsed SVG into the view's resources, and makeWidgets adds a StandInPanel that draws from them.
 * The panel counts pointer events into its owner's seen record, while key commands reach the view
 * and step colourIndex, which the panel reads when it draws. Every position is in grid units
 * multiplied by u, the pixels per grid unit, so the layout scales with the window.
 */
#include "plugin/gui/StandInView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/svg/SVGReader.h"
#include "gui/framework/widgets/View.h"
#include "nanovg.h"
#include "plugin/gui/EditorFonts.h"

const char* const kStandInSVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"#2d6cdf\"/>"
    "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"none\" stroke=\"#dfe8ff\" stroke-width=\"4\"/>"
    "<path d=\"M26 72 L50 22 L74 72 Z\" fill=\"#ffffff\"/>"
    "<rect x=\"38\" y=\"56\" width=\"24\" height=\"9\" fill=\"#2d6cdf\"/>"
    "</svg>";

namespace
{
// Resource path under which createResources stores the parsed image and draw looks it up.
constexpr const char* kLogoName = "stand_in/logo";

// Three backgrounds, picked by colourIndex modulo 3.
const NVGcolor kPanelColours[] = {nvgRGB(28, 32, 44), nvgRGB(44, 28, 40), nvgRGB(26, 42, 34)};

// The panel: draws everything and records the pointer events it takes.
class StandInPanel : public kq::Widget
{
public:
    StandInPanel(std::initializer_list<kq::NamedValue> properties, StandInView* owner)
        : Widget(properties), mOwner(owner)
    {
    }

    // Takes down, up, drag and scroll events, and each one taken marks the panel dirty and answers
    // one "ok" message. Any other event type gets an empty list and no redraw.
    kq::MessageList processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent event, kq::DrawContext) override
    {
        using namespace kq;
        StandInView::Seen& seen = mOwner->seen;
        if (event.type == "down"_sym)
        {
            ++seen.downs;
            // Draw multiplies this position by u, treating it as grid units.
            seen.lastDown = event.position;
        }
        else if (event.type == "up"_sym)
            ++seen.ups;
        else if (event.type == "drag"_sym)
            ++seen.drags;
        else if (event.type == "scroll"_sym)
        {
            ++seen.scrolls;
            // Wheel deltas add up with their sign, so scrolling one way and then back can cancel
            // to no bar.
            seen.wheel += event.delta.y();
        }
        else
            return {};
        setDirty(true);
        return {Message("ok")};
    }

    void draw(kq::DrawContext context) override
    {
        NVGcontext* vg = context.vg;
        if (!vg) return;
        const float u = context.coordinates.pixelsPerGridUnit;
        // Only the width and height of the bounds are used, and every shape is placed from 0,0.
        const kq::Rect r = kq::getChildPixelBounds(context, *this);
        const StandInView::Seen& seen = mOwner->seen;

        nvgBeginPath(vg);
        nvgRect(vg, 0.f, 0.f, r.width(), r.height());
        // handleKeyCommand keeps colourIndex in 0..2, and the modulo keeps the index in range in
        // any case.
        nvgFillColor(vg, kPanelColours[mOwner->colourIndex % 3]);
        nvgFill(vg);

        // shapes: a disc, a rounded bar, a triangle and a line
        nvgBeginPath(vg);
        nvgCircle(vg, 1.8f * u, 4.2f * u, 1.1f * u);
        nvgFillColor(vg, nvgRGB(240, 150, 40));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgRoundedRect(vg, 3.4f * u, 3.4f * u, 3.f * u, 1.6f * u, 0.3f * u);
        nvgFillColor(vg, nvgRGB(70, 190, 120));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgMoveTo(vg, 0.6f * u, 6.6f * u);
        nvgLineTo(vg, 1.6f * u, 5.6f * u);
        nvgLineTo(vg, 2.6f * u, 6.6f * u);
        nvgClosePath(vg);
        nvgFillColor(vg, nvgRGB(210, 80, 90));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgMoveTo(vg, 0.5f * u, 1.6f * u);
        nvgLineTo(vg, 9.5f * u, 1.6f * u);
        nvgStrokeColor(vg, nvgRGB(120, 130, 160));
        // At least one pixel wide so the line stays visible when small: u = 10 gives 0.4, which is
        // raised to 1.
        nvgStrokeWidth(vg, std::max(1.f, 0.04f * u));
        nvgStroke(vg);

        // the SVG image, 2.6 units wide, at the right
        if (const kq::SVGImage* logo = context.resources ? context.resources->findSVGImage(kq::Path(kLogoName))
                                                          : nullptr)
        {
            // A zero width would divide by zero in the scale below.
            if (logo->width > 0.f)
            {
                const float side = 2.6f * u;
                nvgSave(vg);
                nvgTranslate(vg, 6.9f * u, 3.f * u);
                // Scales evenly so the image's width becomes 2.6 units: an image 100 wide at u =
                // 40 gives a side of 104 and a scale of 1.04.
                nvgScale(vg, side / logo->width, side / logo->width);
                kq::drawSVG(vg, *logo);
                nvgRestore(vg);
            }
        }

        // one bar per wheel step (at most 20), under the rounded bar
        const float steps = std::min(20.f, std::fabs(seen.wheel));
        // The magnitude stops at 20, so the bar is at most 3 units long (20 × 0.15). Its colour
        // shows whether the sum is positive or negative.
        if (steps > 0.f)
        {
            nvgBeginPath(vg);
            nvgRect(vg, 3.4f * u, 5.4f * u, steps * 0.15f * u, 0.3f * u);
            nvgFillColor(vg, seen.wheel > 0.f ? nvgRGB(90, 160, 255) : nvgRGB(255, 210, 90));
            nvgFill(vg);
        }

        // the last click, as a ring
        if (seen.lastDown.x() >= 0.f)
        {
            // lastDown starts at -1, -1, so the ring appears only after a first down event.
            nvgBeginPath(vg);
            nvgCircle(vg, seen.lastDown.x() * u, seen.lastDown.y() * u, 0.2f * u);
            nvgStrokeColor(vg, nvgRGB(255, 255, 255));
            nvgStrokeWidth(vg, std::max(1.f, 0.05f * u));
            nvgStroke(vg);
        }

        // With no resources or no loaded font the id is -1 and all text is skipped, while the
        // shapes still draw.
        const int font = context.resources ? context.resources->findFontId(kq::Path(kEditorFontName)) : -1;
        if (font >= 0)
        {
            nvgFontFaceId(vg, font);
            nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
            nvgFillColor(vg, nvgRGB(235, 238, 245));
            nvgFontSize(vg, 0.7f * u);
            nvgText(vg, 0.5f * u, 1.2f * u, "Rovov 2", nullptr);
            nvgFontSize(vg, 0.3f * u);
            nvgFillColor(vg, nvgRGB(150, 160, 185));
            nvgText(vg, 0.5f * u, 2.3f * u, "Editor stand-in", nullptr);
            char line[96];
            // The line fits in 96 bytes, and snprintf cuts a longer one short rather than
            // overrunning.
            std::snprintf(line, sizeof line, "clicks %d   drags %d   wheel %+.0f   keys %zu", seen.downs,
                          seen.drags, static_cast<double>(seen.wheel), seen.commands.size());
            nvgText(vg, 3.4f * u, 6.6f * u, line, nullptr);
        }
    }

private:
    StandInView* mOwner; // owns the widget tree this panel lives in
};
} // namespace

StandInView::StandInView(RodezEruvi* engine) : CLAPView<RodezEruvi>(engine)
{
    // The grid matches the bounds that makeWidgets gives the panel, so the panel covers the whole
    // view.
    gridUnits = kq::Vec2(kGridWidth, kGridHeight);
    fixedRatio = true;
}

StandInView::~StandInView() = default;

void StandInView::createResources(NVGcontext* vg)
{
    loadEditorFont(vg, resources);
    // Replaces any image already in the slot, so the SVG text is parsed again each time resources
    // are created.
    resources.svgImageSlot(kLogoName) =
        std::make_unique<kq::SVGImage>(kq::parseSVG(kStandInSVG, std::strlen(kStandInSVG)));
}

void StandInView::makeWidgets()
{
    // The panel gets the view as its owner so it can reach seen and colourIndex.
    rootView->addWidget<StandInPanel>(kq::Path("stand_in"),
                                      {{"bounds", kq::Value({0.f, 0.f, kGridWidth, kGridHeight})}, {"visible", kq::Value(1)}},
                                      this);
}

int StandInView::handleKeyCommand(kq::Symbol command)
{
    seen.commands.push_back(command);
    // Adding 2 modulo 3 steps back by one: from 0, left gives 2 and right gives 1.
    if (command == kq::Symbol("move_right")) colourIndex = (colourIndex + 1) % 3;
    if (command == kq::Symbol("move_left")) colourIndex = (colourIndex + 2) % 3;
    // Marks the view dirty so the new colour and key count show on the next draw.
    markDirty();
    return 0;
}
