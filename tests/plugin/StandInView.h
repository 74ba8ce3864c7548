#pragma once

// A plain editor view for the plug-in's window tests, put in place of the
// product's view through setEditorViewMaker: a 10 x 7 grid-unit panel that
// draws a few shapes, an SVG image and text, and counts what input reached it
// (a mark at the last click, a bar per wheel step, counters), so the road from
// the host's window to the widgets can be seen and tested on its own.
// [main-thread] every operation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "gui/framework/app/CLAPView.h"
#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/svg/SVGReader.h"
#include "gui/framework/widgets/View.h"
#include "nanovg.h"
#include "plugin/gui/EditorFonts.h"
#include "synth/engine/RodezEruvi.h"

class StandInView : public kq::CLAPView<RodezEruvi>
{
public:
    // What reached the panel (pointer events in grid units) and the view
    // (key commands).
    struct Seen
    {
        int downs{0};
        int ups{0};
        int drags{0};
        int scrolls{0};
        float wheel{0.f}; // sum of the wheel steps
        kq::Vec2 lastDown{-1.f, -1.f};
        std::vector<kq::Symbol> commands;
    };

    static constexpr float kGridWidth = 10.f;
    static constexpr float kGridHeight = 7.f;

    explicit StandInView(RodezEruvi* engine);
    ~StandInView() override;

    // The font and the parsed SVG image.
    void createResources(NVGcontext* vg) override;
    // The one panel covering the grid.
    void makeWidgets() override;
    // "move_left" and "move_right" (the arrow keys in the editor's key table)
    // step the panel's colour; every command is recorded.
    int handleKeyCommand(kq::Symbol command) override;

    Seen seen;
    int colourIndex{0};
};

// The source of the stand-in's SVG image.
inline const char* const kStandInSVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"#2d6cdf\"/>"
    "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"none\" stroke=\"#dfe8ff\" stroke-width=\"4\"/>"
    "<path d=\"M26 72 L50 22 L74 72 Z\" fill=\"#ffffff\"/>"
    "<rect x=\"38\" y=\"56\" width=\"24\" height=\"9\" fill=\"#2d6cdf\"/>"
    "</svg>";

namespace standin
{
constexpr const char* kLogoName = "stand_in/logo";

inline const NVGcolor kPanelColours[] = {nvgRGB(28, 32, 44), nvgRGB(44, 28, 40), nvgRGB(26, 42, 34)};

// The panel: draws everything and records the pointer events it takes.
class StandInPanel : public kq::Widget
{
public:
    StandInPanel(std::initializer_list<kq::NamedValue> properties, StandInView* owner)
        : Widget(properties), mOwner(owner)
    {
    }

    kq::MessageList processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent event, kq::DrawContext) override
    {
        using namespace kq;
        StandInView::Seen& seen = mOwner->seen;
        if (event.type == "down"_sym)
        {
            ++seen.downs;
            seen.lastDown = event.position;
        }
        else if (event.type == "up"_sym)
            ++seen.ups;
        else if (event.type == "drag"_sym)
            ++seen.drags;
        else if (event.type == "scroll"_sym)
        {
            ++seen.scrolls;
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
        const kq::Rect r = kq::getChildPixelBounds(context, *this);
        const StandInView::Seen& seen = mOwner->seen;

        nvgBeginPath(vg);
        nvgRect(vg, 0.f, 0.f, r.width(), r.height());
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
        nvgStrokeWidth(vg, std::max(1.f, 0.04f * u));
        nvgStroke(vg);

        // the SVG image, 2.6 units wide, at the right
        if (const kq::SVGImage* logo = context.resources ? context.resources->findSVGImage(kq::Path(kLogoName))
                                                          : nullptr)
        {
            if (logo->width > 0.f)
            {
                const float side = 2.6f * u;
                nvgSave(vg);
                nvgTranslate(vg, 6.9f * u, 3.f * u);
                nvgScale(vg, side / logo->width, side / logo->width);
                kq::drawSVG(vg, *logo);
                nvgRestore(vg);
            }
        }

        // one bar per wheel step (at most 20), under the rounded bar
        const float steps = std::min(20.f, std::fabs(seen.wheel));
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
            nvgBeginPath(vg);
            nvgCircle(vg, seen.lastDown.x() * u, seen.lastDown.y() * u, 0.2f * u);
            nvgStrokeColor(vg, nvgRGB(255, 255, 255));
            nvgStrokeWidth(vg, std::max(1.f, 0.05f * u));
            nvgStroke(vg);
        }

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
            std::snprintf(line, sizeof line, "clicks %d   drags %d   wheel %+.0f   keys %zu", seen.downs,
                          seen.drags, static_cast<double>(seen.wheel), seen.commands.size());
            nvgText(vg, 3.4f * u, 6.6f * u, line, nullptr);
        }
    }

private:
    StandInView* mOwner; // owns the widget tree this panel lives in
};
} // namespace standin

inline StandInView::StandInView(RodezEruvi* engine) : CLAPView<RodezEruvi>(engine)
{
    gridUnits = kq::Vec2(kGridWidth, kGridHeight);
    fixedRatio = true;
}

inline StandInView::~StandInView() = default;

inline void StandInView::createResources(NVGcontext* vg)
{
    loadEditorFont(vg, resources);
    resources.svgImageSlot(standin::kLogoName) =
        std::make_unique<kq::SVGImage>(kq::parseSVG(kStandInSVG, std::strlen(kStandInSVG)));
}

inline void StandInView::makeWidgets()
{
    rootView->addWidget<standin::StandInPanel>(kq::Path("stand_in"),
                                      {{"bounds", kq::Value({0.f, 0.f, kGridWidth, kGridHeight})}, {"visible", kq::Value(1)}},
                                      this);
}

inline int StandInView::handleKeyCommand(kq::Symbol command)
{
    seen.commands.push_back(command);
    if (command == kq::Symbol("move_right")) colourIndex = (colourIndex + 1) % 3;
    if (command == kq::Symbol("move_left")) colourIndex = (colourIndex + 2) % 3;
    markDirty();
    return 0;
}
