#include "product/view/main/RodezEruviView.h"

// The two ENVELOPE sections: the envelope's picture, seven stage dials in a
// zigzag of two rows, the velocity switch (and for envelope 2 the "x env1"
// switch), the trigger input, a patch-amount destination under every stage
// dial with arrows up to the dials of columns 1, 3 and 5, and the envelope's
// modulation source. Positions below are relative to the section origin.

#include <string>

#include "gui/widgets/controls/ToggleButton.h"
#include "product/panels/displays/EnvelopeDisplay.h"
#include "product/panels/patcher/PatcherInput.h"
#include "product/panels/patcher/TrigInput.h"

namespace
{
// What differs between the two sections.
struct EnvelopeSpec
{
    const char* module;       // "env1": names, parameters and colour keys
    int trigJack;             // the trigger input's output jack
    int firstDestinationJack; // column i's destination is output jack first + i
    int outputJack;           // the modulation source's input jack
    bool hasEnvelope1Switch;  // envelope 2 can follow envelope 1's output
};

struct Stage
{
    const char* name; // the parameter name and the label
    bool wide;        // three decimals: widened, "precision" 3
};

const Stage kStages[] = {{"delay", false},   {"repeat", false}, {"attack", true}, {"decay", true},
                         {"sustain", false}, {"release", true}, {"level", false}};
constexpr int kStageCount = 7;

// The stage columns: x = 0.375 + 0.25 i; the dial rows at 1.75 and 2.125,
// the label rows 0.25 above them.
constexpr float kColumnX0 = 0.375f;
constexpr float kColumnDx = 0.25f;
constexpr float kDialRowHigh = 1.75f, kDialRowLow = 2.125f;
constexpr float kLabelRowHigh = 1.5f, kLabelRowLow = 1.875f;
constexpr float kJackRow = 2.5f;
constexpr float kWidening = 0.08f;
// The switches sit this far below the dial heights of their rows.
constexpr float kSwitchDrop = 0.04f;
constexpr float kSwitchColumnX = 2.25f;
constexpr float kRaisedRowLift = 0.08f; // as the zigzag's upper row
constexpr float kTrigX = 0.125f;
constexpr float kTrigLabelY = 2.25f;
constexpr float kDisplayX = 0.25f;
constexpr float kDisplayWidth = 2.f;

kq::Text join(const char* module, const char* separator, const char* name)
{
    return kq::Text((std::string(module) + separator + name).c_str());
}

void makeEnvelopeSection(RodezEruviView& view, const kq::Rect& r, const EnvelopeSpec& spec)
{
    const kq::Vec2 o(r.x(), r.y());
    auto at = [&](float x, float y) { return kq::Vec2(o.x() + x, o.y() + y); };
    const char* m = spec.module;
    const kq::Value color(join(m, "", "_color"));
    const kq::Value indicator(join(m, "", "_indicator_color"));
    ViewWidgetKit k = view.kit();
    kq::View* root = view.rootView.get();

    const float displayBottom = view.envelopeDisplayExtra + view.displayBottom;
    if (root)
        root->addWidget<EnvelopeDisplay>(
            kq::pathFromText(join(m, "-", "display")),
            {{"bounds", kq::Rect(o.x() + kDisplayX, o.y() + view.displayTop, kDisplayWidth,
                                 displayBottom - view.displayTop)
                            .toValue()},
             {"param", kq::Value(kq::Text(m))},
             {"color", "mark"},
             {"visible", 1}});

    auto dialPosition = [o](int i) {
        return ViewWidgetKit::zigzagPosition(o, kColumnX0, kColumnDx, kDialRowHigh, kDialRowLow, i);
    };
    auto destinationPosition = [o](int i)
    { return ViewWidgetKit::rowPosition(o, kColumnX0, kColumnDx, kJackRow, i); };

    for (int i = 0; i < kStageCount; ++i)
    {
        const Stage& stage = kStages[i];
        k.addLabel(
            kq::Text(stage.name),
            ViewWidgetKit::zigzagPosition(o, kColumnX0, kColumnDx, kLabelRowHigh, kLabelRowLow, i));
        const kq::Text name = join(m, "-", stage.name);
        k.addSmallDial(name, join(m, "/", stage.name), dialPosition(i), color, indicator, 0);
        if (!stage.wide) continue;
        if (kq::Widget* dial = view.widgets.widgetAt(kq::pathFromText(name)))
        {
            dial->setProperty(kq::Path("precision"), kq::Value(3));
            widenKeepingCenter(*dial, kWidening);
        }
    }

    auto addSwitch = [&](const char* label, const char* param, float labelY, float dialY)
    {
        k.addLabel(kq::Text(label), at(kSwitchColumnX, labelY));
        if (!root) return;
        const kq::Rect box =
            ViewWidgetKit::centeredBox(at(kSwitchColumnX, dialY + kSwitchDrop),
                                       view.toggleBounds.width(), view.toggleBounds.height());
        root->addWidget<ToggleButton>(kq::pathFromText(join(m, "-", param)),
                                      {{"bounds", box.toValue()},
                                       {"size", view.toggleSize},
                                       {"color", color},
                                       {"indicator", indicator},
                                       {"param", kq::Value(join(m, "/", param))},
                                       {"visible", 1}});
    };
    if (spec.hasEnvelope1Switch)
        addSwitch("x env1", "xenv1", kLabelRowHigh - kRaisedRowLift, kDialRowHigh - kRaisedRowLift);
    addSwitch("x vel", "xvel", kLabelRowLow, kDialRowLow);

    k.addSmallLabel(kq::Text("trig"), at(kTrigX, kTrigLabelY));
    k.addTrigInput<TrigInput>(join(m, "/", "trig_p"), at(kTrigX, kJackRow), color, spec.trigJack);

    for (int i = 0; i < kStageCount; ++i)
    {
        const std::string param = std::string(kStages[i].name) + "_p";
        k.addDestinationDial(join(m, "/", param.c_str()), destinationPosition(i), color, indicator,
                             spec.firstDestinationJack + i);
    }

    k.addPatcherInput<PatcherInput>(join(m, "-", "out"), spec.outputJack,
                                    kq::Vec2(kSwitchColumnX, kJackRow), o, color, indicator);

    k.addEnvelopeArrows(dialPosition, destinationPosition);
}
} // namespace

void RodezEruviView::makeEnvelope1Section(const kq::Rect& r)
{
    makeEnvelopeSection(*this, r, {"env1", 7, 8, 15, false});
}

void RodezEruviView::makeEnvelope2Section(const kq::Rect& r)
{
    makeEnvelopeSection(*this, r, {"env2", 15, 16, 16, true});
}
