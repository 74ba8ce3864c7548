/*
 * makeWidgets builds the editor in a fixed order: separators and titles, the twelve section
 * builders, the popups with empty bounds at z -2, the resizer, and finally collectPopupParamLists,
 * which needs every widget to exist. collectPopupParamLists makes three passes. It attaches
 * patcher jacks by parsing each widget's patcher_in or patcher_out text, takes popup defaults from
 * the engine's parameter descriptions, and adds scopes to widgets whose signal ends in "/meter".
 * The navigation order for popup moves is a static table of parameter paths, stored in the popup
 * controller. The helpers in the anonymous namespace each act on one widget and are called only
 * from these passes.
 */
#include "product/view/main/RodezEruviView.h"

// The construction of the main view: the grid of sections with their
// separators and titles, the popups, the resize grip, the popup navigation
// order, and the walks that connect the built widgets (patcher jacks, popup
// defaults, meter scopes).

#include <iterator>
#include <string>
#include <utility>

#include "gui/popups/files/PopupFiles.h"
#include "gui/popups/message/PopupMessage.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/popups/trees/PopupTreePicker.h"
#include "gui/widgets/buttons/Resizer.h"
#include "product/panels/patcher/Patcher.h"
#include "product/panels/settings/RovovPopupHeader.h"
#include "product/panels/settings/RovovPopupInput.h"
#include "product/panels/settings/RovovPopupOutput.h"
#include "product/panels/settings/RovovPopupSeq.h"
#include "synth/params/MeterParamTable.h"
#include "synth/params/ParamLocks.h"

using kq::Path;
using kq::Rect;
using kq::Text;
using kq::Value;
using kq::Vec2;
using kq::Widget;

namespace
{
// The sections of the 10 x 7 grid.
const Rect kHeader(0.f, 0.f, 10.f, 0.5f);
// Rectangles are x, y, width and height in grid units. The upper row spans y 0.5 to 3, the patcher
// strip 3 to 4.5 and the lower row 4.5 to 7, and the widths in each row add up to 10.
const Rect kInput(0.f, 0.5f, 1.f, 2.5f);
const Rect kSequencer(1.f, 0.5f, 3.f, 2.5f);
const Rect kLfo(4.f, 0.5f, 1.f, 2.5f);
const Rect kEnvelope1(5.f, 0.5f, 2.5f, 2.5f);
const Rect kEnvelope2(7.5f, 0.5f, 2.5f, 2.5f);
const Rect kPatcherStrip(0.f, 3.f, 10.f, 1.5f);
const Rect kOscillator(0.f, 4.5f, 3.f, 2.5f);
const Rect kGate(3.f, 4.5f, 1.f, 2.5f);
const Rect kDelay(4.f, 4.5f, 3.f, 2.5f);
const Rect kFilter(7.f, 4.5f, 1.5f, 2.5f);
const Rect kOutput(8.5f, 4.5f, 1.5f, 2.5f);

// Widgets whose centre lies at or below this height open their popup above them.
constexpr float kLowerHalfTop = 3.5f;

// The jack numbers a patcher accepts, 1 to 64 inclusive; parsePatcherJack saturates at 65, so text
// that is out of range fails the check in collectPopupParamLists.
constexpr int kFirstJack = 1;
constexpr int kLastJack = 64;

// A linear scan using Path equality, run once or twice for each widget from applyPopupDefaults.
bool containsPath(const std::vector<Path>& list, const Path& p)
{
    for (const Path& q : list)
        if (q == p) return true;
    return false;
}

// Gives a top-level parameter widget the popup properties of its parameter.
void applyPopupDefaults(Widget& w, const std::vector<Path>& utilityParams,
                        const std::vector<Path>& popupParams)
{
    const Value& param = w.valueAt("param");
    // Widgets without a param are skipped, and the dynamic_cast keeps container views that carry a
    // param from getting popup properties.
    if (!param || dynamic_cast<kq::View*>(&w)) return;
    // A builder that switched the popup off keeps it off.
    const Value& trigger = w.valueAt("trigger_popup");
    // An absent trigger_popup does not count as switched off; only an explicit 0 stops here.
    if (trigger && trigger.getIntValue() == 0) return;

    const Text paramText = param.getTextValue();
    const Path p = kq::pathFromText(paramText);
    // Only parameters that collectPopupParamLists gathered from the engine's descriptions, utility
    // or lockable, get a popup.
    if (!containsPath(popupParams, p)) return;
    w.setIntProperty(Path("trigger_popup"), 1);
    // A float_side that a builder has already set is kept.
    if (!w.valueAt("float_side"))
    {
        const Rect b = Widget::getBoundsProperty(w);
        // Example: a dial at y 4.8 with height 0.6 has its centre at 5.1, which is at least 3.5,
        // so its popup floats on top; a dial centred at 1.75 gets bottom.
        const bool lowerHalf = b.y() + b.height() / 2.f >= kLowerHalfTop;
        w.setCStringProperty(Path("float_side"), lowerHalf ? "top" : "bottom");
    }
    // Utility parameters also show their meter: "lfo/freq" gets signal_name "lfo/freq/meter", the
    // suffix that wireMeterScopes later looks for.
    if (containsPath(utilityParams, p))
        w.setTextProperty(Path("signal_name"), Text((paramText.toString() + "/meter").c_str()));
}

bool endsWith(const std::string& text, const std::string& ending)
{
    // The size is checked first so the compare offset cannot underflow.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A widget showing a parameter's meter also shows its per-voice scope.
void wireMeterScopes(Widget& w)
{
    const Value& signal = w.valueAt("signal_name");
    const Value& param = w.valueAt("param");
    // Needs a text signal and a param value that tests true, for example signal "osc/pitch/meter"
    // on a widget whose param is osc/pitch.
    if (signal.getType() != Value::kText || !param) return;
    if (!endsWith(signal.getTextValue().toString(), "/meter")) return;
    const Path p = kq::pathFromText(param.getTextValue());
    const int channels = meterChannelsForParam(p);
    // A channel count of 0 leaves the widget with its meter only.
    if (channels == 0) return;
    // The scope signal is the param path plus "scope", so osc/pitch becomes osc/pitch/scope.
    Path scope = p;
    scope.append(kq::Symbol("scope"));
    w.setTextProperty(Path("signal_name_2"), kq::pathText(scope));
    w.setFloatProperty(Path("scope_voices"), static_cast<float>(channels));
    // A scope with more than one channel reads its live voice count from input/voices; a
    // single-channel scope gets no such link.
    if (channels > 1) w.setCStringProperty(Path("scope_voices_param"), "input/voices");
    w.setFloatProperty(Path("scope_points"), 32.f);
}
} // namespace

void RodezEruviView::makeWidgets()
{
    debugLog("RodezEruviView::makeWidgets");
    popupController.viewSize = Vec2(10.f, 7.f);
    popupController.appView = this;

    // The kit is used here for the separators and section titles.
    ViewWidgetKit k = kit();
    // Under the header, the right edges of the upper row's first four
    // sections, both edges of the patcher strip, and the right edges of the
    // lower row's first three (the filter draws its own right edge).
    k.addSeparator(Vec2(0.f, 0.5f), Vec2(10.f, 0.5f));
    for (float x : {1.f, 4.f, 5.f, 7.5f})
        k.addSeparator(Vec2(x, 0.5f), Vec2(x, 3.f));
    k.addSeparator(Vec2(0.f, 3.f), Vec2(10.f, 3.f));
    k.addSeparator(Vec2(0.f, 4.5f), Vec2(10.f, 4.5f));
    for (float x : {3.f, 4.f, 7.f})
        k.addSeparator(Vec2(x, 4.5f), Vec2(x, 7.f));

    // The last argument is true for the lower row's titles and false for the upper row's; the
    // header and the patcher strip get no title.
    k.addSectionTitle(Text("INPUT"), kInput, false);
    k.addSectionTitle(Text("SEQUENCER"), kSequencer, false);
    k.addSectionTitle(Text("LFO"), kLfo, false);
    k.addSectionTitle(Text("ENVELOPE 1"), kEnvelope1, false);
    k.addSectionTitle(Text("ENVELOPE 2"), kEnvelope2, false);
    k.addSectionTitle(Text("COMPLEX OSCILLATOR"), kOscillator, true);
    k.addSectionTitle(Text("GATE"), kGate, true);
    k.addSectionTitle(Text("WAVEGUIDE / DELAY"), kDelay, true);
    k.addSectionTitle(Text("FILTER"), kFilter, true);
    k.addSectionTitle(Text("OUTPUT"), kOutput, true);

    // In this order: the patcher exists before its jacks are registered, and
    // the automatic names follow it.
    makeHeader(kHeader);
    makeInputSection(kInput);
    makeSequencerSection(kSequencer);
    makeLfoSection(kLfo);
    makeEnvelope1Section(kEnvelope1);
    makeEnvelope2Section(kEnvelope2);
    makePatcherStrip(kPatcherStrip);
    makeOscillatorSection(kOscillator);
    makeGateSection(kGate);
    makeDelaySection(kDelay);
    makeFilterSection(kFilter);
    makeOutputSection(kOutput);

    // Popups are added only when a root view exists, but the navigation order is stored either
    // way.
    kq::View* root = rootView.get();
    // Every popup starts with empty bounds at z -2 until the controller gives it a place.
    const Value noBounds = Rect(0.f, 0.f, 0.f, 0.f).toValue();
    if (root)
        root->addWidget<kq::PopupParamUtils>(
            Path("param_popup"), {{"bounds", noBounds}, {"z", -2}, {"state", "closed"}});

    // The parameter popup is added before the order is stored, and both exist before
    // collectPopupParamLists runs.
    popupController.navigationOrder = makeNavigationOrder();

    if (root)
    {
        // The preset picker and the files popup both edit current_patch, and only the preset
        // picker sends text params.
        root->addWidget<kq::PopupTreePicker>(Path("preset_tree_popup"), {{"bounds", noBounds},
                                                                         {"z", -2},
                                                                         {"state", "closed"},
                                                                         {"param", "current_patch"},
                                                                         {"collection", "presets"},
                                                                         {"send_text_params", 1}});
        // The scale picker binds to scale_file, the first entry of the navigation order, and lists
        // the scales collection.
        root->addWidget<kq::PopupTreePicker>(Path("scales_tree_popup"), {{"bounds", noBounds},
                                                                         {"z", -2},
                                                                         {"state", "closed"},
                                                                         {"param", "scale_file"},
                                                                         {"collection", "scales"}});
        root->addWidget<kq::PopupFiles>(
            Path("files_popup"),
            {{"bounds", noBounds}, {"z", -2}, {"state", "closed"}, {"param", "current_patch"}});
        root->addWidget<PopupMessage>(Path("message_popup"),
                                      {{"bounds", noBounds}, {"visible", 0}, {"z", -2}});
        // The header, seq and output popups share this hidden start; the input popup also gets a 3
        // x 2 content_size.
        const std::vector<kq::NamedValue> hidden{{"bounds", noBounds}, {"visible", 0}, {"z", -2}};
        root->addWidget<kq::RovovPopupHeader>(Path("header_popup"), hidden);
        root->addWidget<kq::RovovPopupInput>(Path("input_popup"),
                                             {{"bounds", noBounds},
                                              {"content_size", Rect(0.f, 0.f, 3.f, 2.f).toValue()},
                                              {"visible", 0},
                                              {"z", -2}});
        root->addWidget<kq::RovovPopupSeq>(Path("seq_popup"), hidden);
        root->addWidget<kq::RovovPopupOutput>(Path("output_popup"), hidden);

        // Kept 16 x 16 unscaled pixels up and left of the bottom-right corner
        // on every resize.
        widgets.add(Path("resizer"),
                    std::make_unique<Resizer>(std::initializer_list<kq::NamedValue>{
                        {"bounds", Rect(9.7f, 6.7f, 0.3f, 0.3f).toValue()},
                        {"fix_ratio", 10.f / 7.f},
                        {"z", -3},
                        {"fixed_size", 1},
                        {"fixed_bounds", Rect(-16.f, -16.f, 16.f, 16.f).toValue()},
                        {"anchor", Value({1.f, 1.f})}}));
    }

    // Runs after everything is built so that its passes see every widget.
    collectPopupParamLists();
}

std::vector<Path> RodezEruviView::makeNavigationOrder()
{
    // One line a section, in the order of the grid.
    // clang-format off
    static const char* const kPaths[] = {
        "scale_file",
        "input/voices", "input/drift", "input/bend", "input/glide", "input/unison", "input/mod",
        "seq/host", "seq/loop", "seq/trig", "seq/rate", "seq/ratio", "seq/steps", "seq/offset",
        "seq/value0", "seq/value1", "seq/value2", "seq/value3", "seq/value4", "seq/value5",
        "seq/value6", "seq/value7", "seq/value8", "seq/value9", "seq/value10", "seq/value11",
        "seq/value12", "seq/value13", "seq/value14", "seq/value15",
        "seq/pw", "seq/pulse_delay", "seq/glide", "seq/value_delay", "seq/accent", "seq/range",
        "seq/quantize",
        "lfo/shape", "lfo/noise", "lfo/level", "lfo/freq",
        "env1/delay", "env1/repeat", "env1/attack", "env1/decay", "env1/sustain", "env1/release",
        "env1/level", "env1/xvel",
        "env2/delay", "env2/repeat", "env2/attack", "env2/decay", "env2/sustain", "env2/release",
        "env2/level", "env2/xenv1", "env2/xvel",
        "osc/noise", "osc/ratio", "osc/offset", "osc/index", "osc/timbre", "osc/pitch",
        "osc/waveshape", "osc/carrier_out", "osc/mod_out",
        "gate/level", "gate/q", "gate/decay", "gate/mode",
        "delay/input", "delay/peakfreq", "delay/drive", "delay/peakres", "delay/feedback",
        "delay/frequency", "delay/wet_out", "delay/dry_out",
        "filter/mix", "filter/cutoff", "filter/q", "filter/out",
        "out/reverb", "out/reverb_size", "out/pan_x", "out/pan_y", "out/gain",
    };
    // clang-format on
    std::vector<Path> order;
    // The vector is rebuilt from the static table on each call, and the caller stores its own
    // copy.
    order.reserve(std::size(kPaths));
    for (const char* p : kPaths)
        order.push_back(kq::pathFromText(Text(p)));
    return order;
}

int RodezEruviView::parsePatcherJack(const Text& text, Path& patcher)
{
    const std::string s = text.toString();
    // Example: "patcher12" has its first digit at index 7, giving n = 12, and stripping the
    // trailing digits leaves "patcher"; "p1x23" gives 1 from its first run but the path "p1x".
    const size_t first = s.find_first_of("0123456789");
    int n = 0;
    if (first != std::string::npos)
        for (size_t i = first; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        {
            // Saturates above the highest jack, so long runs cannot overflow.
            n = n * 10 + (s[i] - '0');
            if (n > kLastJack) n = kLastJack + 1;
        }
    size_t end = s.size();
    // Only digits at the very end are stripped; a text without digits keeps its whole length, and
    // n stays 0.
    while (end > 0 && s[end - 1] >= '0' && s[end - 1] <= '9')
        --end;
    patcher = kq::pathFromText(Text(std::string_view(s.data(), end)));
    return n;
}

void RodezEruviView::collectPopupParamLists()
{
    widgets.forEachWidget(
        [this](Widget& w)
        {
            // Each widget is checked for both an input and an output jack, so one widget can be
            // registered on both sides.
            for (const bool input : {true, false})
            {
                const char* key = input ? "patcher_in" : "patcher_out";
                const Value& v = w.valueAt(key);
                if (v.getType() != Value::kText) continue;
                Path patcher;
                const int n = parsePatcherJack(v.getTextValue(), patcher);
                // Numbers out of range are skipped, including 0 from a text without digits and the
                // saturated 65.
                if (n < kFirstJack || n > kLastJack) continue;
                // The patcher path comes from the widget's own text; a path that does not lead to
                // a Patcher is skipped.
                auto* target = dynamic_cast<Patcher*>(widgets.widgetAt(patcher));
                if (!target) continue;
                if (input)
                    target->setInputWidget(n, &w);
                else
                    target->setOutputWidget(n, &w);
            }
        });

    // Popup defaults need the engine's descriptions; without an engine only the jacks and the
    // meter scopes are wired.
    if (synth)
    {
        std::vector<Path> utilityParams, popupParams;
        for (auto it = kq::descriptionTreeBegin(synth->params.descriptions); !it.atEnd(); ++it)
        {
            const kq::ParameterDescription* d = it->get();
            if (!d) continue;
            const Value& lfoable = d->valueAt("lfoable");
            const Value& learnable = d->valueAt("learnable");
            // A parameter counts as utility when either flag is a non-zero int; utility parameters
            // get both a popup and a meter.
            const bool utility = (lfoable && lfoable.getIntValue() != 0) ||
                                 (learnable && learnable.getIntValue() != 0);
            const Value& name = d->valueAt("name");
            if (name.getType() != Value::kText) continue;
            const Path p = kq::pathFromText(name.getTextValue());
            // Descriptions without a text name, or whose name gives an empty path, stay out of
            // both lists.
            if (p.empty()) continue;
            if (utility)
            {
                utilityParams.push_back(p);
                popupParams.push_back(p);
            }
            else if (isLockableParam(*d))
                popupParams.push_back(p);
        }
        // Only the widgets that forEachChild visits get defaults, while the jack and scope passes
        // use forEachWidget.
        widgets.forEachChild([&](Widget& w) { applyPopupDefaults(w, utilityParams, popupParams); });
    }

    // Runs after the defaults so that the "/meter" signal names they set are wired as well.
    widgets.forEachWidget([](Widget& w) { wireMeterScopes(w); });
}
