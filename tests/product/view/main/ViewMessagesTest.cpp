// The product view's message and key-command handling, seen from outside:
// what reaches the plug-in link (a recording fake), the widgets (stand-ins at
// the names the real ones have), the popup controller, the drawing
// properties and the engine. Saving goes through an injected dialog into a
// scratch folder and once through the Linux dialog layer with a stand-in
// chooser; copy and paste go through the X11 clipboard on a private display.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/Clipboard.h"
#include "core/files/FileAccess.h"
#include "core/files/MemoryClipboard.h"
#include "core/files/UserFileLocations.h"
#include "core/linux/X11Clipboard.h"
#include "gui/popups/message/PopupMessage.h"
#include "product/view/main/RodezEruviView.h"
#include "synth/engine/Presets.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "tests/product/panels/settings/EditorRig.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbDisplay.h"

namespace
{
namespace fs = std::filesystem;
using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Symbol;
using kq::Text;
using kq::TextPath;
using kq::Value;
using kq::Widget;

// Converts a path to a plain string so that address lists compare as vectors of std::string and
// print readably in gtest messages.
std::string str(const Path& p)
{
    return kq::pathText(p).toString();
}

// A widget stand-in: records what it receives and answers through `reply`.
class RecordingWidget : public Widget
{
public:
    explicit RecordingWidget(std::initializer_list<kq::NamedValue> properties = {})
        : Widget(properties)
    {
    }
    // Records the message first, then lets reply add answers, then runs the base handling so that
    // properties set by messages still change. reply runs only when the caller passes a reply
    // list.
    void handleMessage(Message m, MessageList* replies) override
    {
        received.push_back(m);
        if (reply && replies) reply(m, *replies);
        Widget::handleMessage(std::move(m), replies);
    }
    // The received addresses as strings, in arrival order.
    std::vector<std::string> addresses() const
    {
        std::vector<std::string> r;
        for (const Message& m : received)
            r.push_back(str(m.address));
        return r;
    }
    std::vector<Message> received;
    // Optional. Tests set it to answer particular messages, for example with set_param replies or
    // "busy".
    std::function<void(const Message&, MessageList&)> reply;
};

class ViewMessagesTest : public ::testing::Test
{
protected:
    // Every message the view sends to the plug-in link is recorded in sent. With forwardToEngine
    // set, the engine also handles it, which the save and paste tests need.
    ViewMessagesTest()
    {
        view.controllerCallback = [this](Message m)
        {
            sent.push_back(m);
            if (forwardToEngine) engine.handleMessage(m);
        };
    }

    // Adds a RecordingWidget to view.widgets. The tree owns it, and the raw pointer stays usable
    // for the fixture's life.
    RecordingWidget* add(const char* path, std::initializer_list<kq::NamedValue> properties = {})
    {
        auto w = std::make_unique<RecordingWidget>(properties);
        RecordingWidget* raw = w.get();
        view.widgets.add(Path(path), std::move(w));
        return raw;
    }
    // A widget that shows the parameter, as the app view's index lists it.
    RecordingWidget* bind(const char* name, const char* param)
    {
        // Listing the widget in paramWidgets is what lets parameter messages reach it; add alone
        // only gives it a param property.
        RecordingWidget* w = add(name, {{"param", param}});
        view.paramWidgets.listAt(Path(param)).push_back(w);
        return w;
    }
    // A popup in use, in the given state.
    RecordingWidget* usePopup(const char* path, const char* state, const char* modal = "")
    {
        // The widget keeps its own state property, while popupPath and modalParam tell the view
        // which popup is in use and which parameter "*" stands for. An empty modal leaves "*"
        // unresolved.
        RecordingWidget* popup = add(path, {{"state", state}});
        view.popupController.popupPath = Path(path);
        view.popupController.modalParam = Path(modal);
        return popup;
    }
    PopupMessage* addMessagePopup()
    {
        // A real PopupMessage is added through the root view, so messageText can read the label it
        // builds.
        return view.rootView->addWidget<PopupMessage>(Path("message_popup"), {{"visible", 1}});
    }
    std::string messageText() const
    {
        // Reads the message label under the popup, and returns "(none)" when the popup is absent
        // so comparisons still read clearly.
        Widget* label = view.widgets.widgetAt(Path("message_popup/menu/home/message"));
        return label ? label->valueAt(Path("text")).getTextValue().toString()
                     : std::string("(none)");
    }
    std::vector<std::string> sentAddresses() const
    {
        std::vector<std::string> r;
        for (const Message& m : sent)
            r.push_back(str(m.address));
        return r;
    }
    // The engine's stored real value, used to tell whether a setting reached the engine.
    float real(const char* path) const
    {
        return engine.params.getRealValue(Path(path)).getFloatValue();
    }

    // The rig is declared before view, so the engine exists when the view is built with its
    // address.
    kq::test::SandboxedEngine rig;
    RodezEruvi& engine = rig.engine;
    RodezEruviView view{&rig.engine};
    std::vector<Message> sent;
    // Off by default, since most tests check only what the view sends.
    bool forwardToEngine{false};
};

// ---- addresses and commands ----

TEST_F(ViewMessagesTest, ViewPrefixIsDroppedAndEveryHeadGoesWhereItBelongs)
{
    RecordingWidget* patcher = add("patcher");
    RecordingWidget* dial = bind("osc-index", "osc/index");

    // Both the "view/"-prefixed and the bare address send the same set_param, with value and flags
    // kept.
    view.handleMessage(
        Message(Path("view/set_param/osc/index"), Value(0.25f), Message::kGestureSingle));
    view.handleMessage(Message(Path("set_param/osc/index"), Value(0.5f), Message::kGestureSingle));
    ASSERT_EQ(sentAddresses(),
              (std::vector<std::string>{"set_param/osc/index", "set_param/osc/index"}));
    EXPECT_EQ(sent[0].value, Value(0.25f));
    EXPECT_EQ(sent[0].flags, Message::kGestureSingle);
    // The bound dial also receives both messages.
    EXPECT_EQ(dial->received.size(), 2u) << "values reach the widgets that show them";

    // The patcher gets the rest of the address with value and flags unchanged.
    view.handleMessage(Message(Path("view/patcher/do/connect/3"), Value(7), 4));
    // The patcher receives the address with "view/patcher/" removed; the view sends nothing to the
    // link for it.
    ASSERT_EQ(patcher->addresses(), (std::vector<std::string>{"do/connect/3"}));
    EXPECT_EQ(patcher->received[0].value, Value(7));
    EXPECT_EQ(patcher->received[0].flags, 4);

    // No message, a lone "do" and anything unknown.
    sent.clear();
    // "view" alone strips to an empty address and, like a default Message, sends nothing.
    view.handleMessage(Message(Path("view")));
    view.handleMessage(Message());
    EXPECT_TRUE(sent.empty()) << "an empty address is no message";
    // A lone "do", a "do" with an unknown verb, and an unknown head are all passed on to the link
    // unchanged.
    view.handleMessage(Message(Path("do")));
    view.handleMessage(Message(Path("do/save_over")));
    view.handleMessage(Message(Path("set_prop/anything"), Value(1)));
    EXPECT_EQ(sentAddresses(),
              (std::vector<std::string>{"do", "do/save_over", "set_prop/anything"}));

    // The frame step delivers through the same handling.
    sent.clear();
    // A queued message waits for onFrame, which delivers it like handleMessage. A patcher message
    // goes to the widget, not the link.
    view.enqueueMessage(Message(Path("view/patcher/do/select"), Value(2)));
    view.onFrame(nullptr);
    EXPECT_EQ(patcher->addresses().back(), "do/select");
    EXPECT_TRUE(sent.empty());
}

TEST_F(ViewMessagesTest, CommandsReachTheirWidgetsTheControllerAndThePlugIn)
{
    RecordingWidget* undo = add("undo");
    // Each history verb keeps its "do/" address, value 3 and flags 4 on its way to the "undo"
    // widget.
    for (const char* verb :
         {"history_mark", "history_redo", "history_state", "history_push", "history_pop"})
        view.handleMessage(Message(Path("do") + Path(verb), Value(3), 4));
    EXPECT_EQ(undo->addresses(),
              (std::vector<std::string>{"do/history_mark", "do/history_redo", "do/history_state",
                                        "do/history_push", "do/history_pop"}));
    EXPECT_EQ(undo->received[0].value, Value(3));
    EXPECT_TRUE(sent.empty()) << "the undo strip's messages are the strip's";

    // "lock" goes over the link unchanged; without a link nothing happens.
    view.handleMessage(Message(Path("do/lock/osc/ratio"), Value(1)));
    ASSERT_EQ(sentAddresses(), (std::vector<std::string>{"do/lock/osc/ratio"}));
    // With the callback cleared, the lock and clear_locks messages must be dropped without calling
    // the empty std::function.
    view.controllerCallback = nullptr;
    view.handleMessage(Message(Path("do/lock/osc/ratio"), Value(1)));
    view.handleMessage(Message(Path("do/clear_locks")));

    // The version text joins the pending request.
    struct Case
    {
        int adapter;
        const char* text;
    } cases[] = {{3, "Rovov 2.0.3 (VST3, x86_64)"},
                 {0, "Rovov 2.0.3 (CLAP, x86_64)"},
                 {7, "Rovov 2.0.3 (CLAP, x86_64)"}};
    // Adapter kind 3 gives the VST3 text, while 0 and 7 both give CLAP. The pending list is
    // cleared first, so exactly one set_prop/message is expected per row.
    for (const Case& c : cases)
    {
        view.hostAdapterKind = c.adapter;
        view.popupController.pending.clear();
        view.handleMessage(Message(Path("do/display_version")));
        ASSERT_EQ(view.popupController.pending.messages.size(), 1u);
        EXPECT_EQ(str(view.popupController.pending.messages[0].address), "set_prop/message");
        EXPECT_EQ(view.popupController.pending.messages[0].value, Value(c.text));
    }

    // A popup property without a key changes nothing.
    view.popupController.pending.clear();
    // With no key after set_popup_prop, the value 1 queues no pending message.
    view.handleMessage(Message(Path("do/set_popup_prop"), Value(1)));
    EXPECT_TRUE(view.popupController.pending.messages.empty());
}

TEST_F(ViewMessagesTest, SequencerFillReachesTheSlidersAndTheirChangesGoOnToThePlugIn)
{
    RecordingWidget* slider = add("seq-values");
    slider->reply = [](const Message& m, MessageList& replies)
    {
        if (str(m.address) != "do/fill/invert") return;
        replies.push_back(
            Message(Path("set_param/seq/value_1"), Value(0.75f), Message::kGestureSingle));
        replies.push_back(Message(Path("ok")));
        replies.push_back(
            Message(Path("set_param/seq/value_2"), Value(0.25f), Message::kGestureSingle));
    };
    // "do/seq_fill/invert" reaches the sliders as "do/fill/invert", with the value 5 dropped. Of
    // the replies, only the two set_param messages go on to the link, in order; "ok" does not.
    view.handleMessage(Message(Path("do/seq_fill/invert"), Value(5)));
    ASSERT_EQ(slider->addresses(), (std::vector<std::string>{"do/fill/invert"}));
    EXPECT_FALSE(slider->received[0].value) << "undefined value";
    EXPECT_EQ(sentAddresses(),
              (std::vector<std::string>{"set_param/seq/value_1", "set_param/seq/value_2"}));
    EXPECT_EQ(sent[1].value, Value(0.25f));
}

// ---- parameters ----

TEST_F(ViewMessagesTest, LocksGoToTheEngineAndComeBackToTheWidgetsOfTheParameter)
{
    RecordingWidget* dial = bind("env1-attack", "env1/attack");
    // A widget that shows several parameters, the attack among them: not locked.
    RecordingWidget* knowing = add("env1-display", {{"param", "env1/all"}});
    view.paramWidgets.listAt(Path("env1/attack")).push_back(knowing);
    RecordingWidget* lockButton = bind("lock-button", "env1/attack/lock");
    usePopup("param_popup", "open", "env1/attack");

    // From the parameter popup: "*" becomes the served parameter, and only the
    // engine hears of it.
    view.handleMessage(Message(Path("set_param/*/lock"), Value(1.f), Message::kGestureSingle));
    // "*" resolves to modalParam env1/attack, and the lock is sent as do/set_lock/env1/attack with
    // flags reset to 0. No widget changes until the engine answers.
    ASSERT_EQ(sentAddresses(), (std::vector<std::string>{"do/set_lock/env1/attack"}));
    EXPECT_EQ(sent[0].value, Value(1.f));
    EXPECT_EQ(sent[0].flags, 0);
    EXPECT_FALSE(dial->valueAt(Path("locked")));
    EXPECT_TRUE(lockButton->received.empty());

    // The engine's answer locks the widgets bound to exactly that parameter.
    sent.clear();
    // Clearing dirty first proves that the lock answer itself marks the root for redraw.
    view.rootView->setDirty(false);
    view.handleMessage(
        Message(Path("set_param/env1/attack/lock"), Value(1.f), Message::kProcessorUpdate));
    EXPECT_EQ(dial->valueAt(Path("locked")), Value(1));
    EXPECT_FALSE(knowing->valueAt(Path("locked")));
    EXPECT_EQ(lockButton->addresses(), (std::vector<std::string>{"set_param/env1/attack/lock"}));
    EXPECT_TRUE(view.rootView->dirty);
    EXPECT_TRUE(sent.empty()) << "an engine value is never sent back";
    // The locked property is read as a number, so the text "1" counts as 0 and unlocks the dial.
    view.handleMessage(
        Message(Path("set_param/env1/attack/lock"), Value("1"), Message::kProcessorUpdate));
    EXPECT_EQ(dial->valueAt(Path("locked")), Value(0)) << "a text reads as 0";

    // Without a served parameter the "*" stays and the app view forwards it.
    view.popupController.modalParam = Path();
    // With modalParam empty, the address keeps its "*" and goes to the link as it is.
    view.handleMessage(Message(Path("set_param/*/amount"), Value(0.5f)));
    EXPECT_EQ(sentAddresses(), (std::vector<std::string>{"set_param/*/amount"}));

    // Without a link a widget's lock change goes nowhere.
    sent.clear();
    view.controllerCallback = nullptr;
    // With no link to reach, the call must still complete, and the dial stays at 0.
    view.handleMessage(Message(Path("set_param/env1/attack/lock"), Value(0.f)));
    EXPECT_EQ(dial->valueAt(Path("locked")), Value(0));
}

TEST_F(ViewMessagesTest, EditorSettingsAreStoredInTheEngineAndNeverSentToTheHost)
{
    RecordingWidget* themeToggle = bind("theme-toggle", "gui/theme");
    // The shared drawing properties that the settings below write into.
    const kq::PropertyTree& dp = view.resources.drawingProperties;

    view.rootView->setDirty(false);
    // A user change of gui/theme sets the theme and the background image in the drawing properties
    // and stores 1 in the engine. Nothing is sent, and nothing is echoed back to the bound toggle.
    view.handleMessage(Message(Path("set_param/gui/theme"), Value(1.f), Message::kGestureSingle));
    EXPECT_EQ(dp.valueAt(Path("theme")), Value(1.f));
    EXPECT_EQ(dp.valueAt(Path("background_image")).getTextValue(), Text("background_dark"));
    EXPECT_TRUE(view.rootView->dirty);
    EXPECT_EQ(real("gui/theme"), 1.f);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(themeToggle->received.empty());

    // The host's copy (flag 4) is shown but not stored again.
    engine.params.setFromRealValue(Path("gui/theme"), Value(0.f));
    // The engine was reset to 0 first, so storing this update would show as 1. It stays 0, while
    // the toggle does receive the message.
    view.handleMessage(Message(Path("set_param/gui/theme"), Value(1.f), Message::kProcessorUpdate));
    EXPECT_EQ(real("gui/theme"), 0.f);
    EXPECT_EQ(themeToggle->addresses(), (std::vector<std::string>{"set_param/gui/theme"}));
    EXPECT_TRUE(sent.empty());

    // gui/animation 2 turns anim_lfos and anim_signals on as ints but leaves bounce_popups at 0,
    // and 0 turns anim_lfos off. scroll and numbers are copied as floats.
    struct Case
    {
        const char* param;
        Value value;
        const char* property;
        Value expected;
    } cases[] = {
        {"gui/scroll", Value(1.f), "reverse_dial_scroll", Value(1.f)},
        {"gui/numbers", Value(0.f), "draw_dial_numbers", Value(0.f)},
        {"gui/animation", Value(2.f), "anim_lfos", Value(1)},
        {"gui/animation", Value(2.f), "anim_signals", Value(1)},
        {"gui/animation", Value(2.f), "bounce_popups", Value(0)},
        {"gui/animation", Value(0.f), "anim_lfos", Value(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.param) + " " + c.property);
        view.handleMessage(Message(Path("set_param") + Path(c.param), c.value));
        EXPECT_EQ(dp.valueAt(Path(c.property)), c.expected);
        // Each setting is also stored in the engine with the value sent.
        EXPECT_EQ(real(c.param), c.value.getFloatValue());
    }
    EXPECT_TRUE(sent.empty());

    // Without an engine the setting is shown and goes nowhere.
    RodezEruviView bare(nullptr);
    // A bare view still updates its own drawing properties. With no engine to store in, it sends
    // nothing either.
    std::vector<Message> bareSent;
    bare.controllerCallback = [&](Message m) { bareSent.push_back(m); };
    bare.handleMessage(Message(Path("set_param/gui/numbers"), Value(0.f)));
    EXPECT_EQ(bare.resources.drawingProperties.valueAt(Path("draw_dial_numbers")), Value(0.f));
    EXPECT_TRUE(bareSent.empty());
}

TEST_F(ViewMessagesTest, LearnSourcesGoIntoTheEngineAndToTheWidgetsThatShowThem)
{
    // This chooser is bound under the full parameter path. The popup's chooser uses "*" and is
    // registered as a modal widget of osc/ratio.
    RecordingWidget* chooser = bind("ratio-source", "osc/ratio/learn/source");
    RecordingWidget* popupChooser =
        add("param_popup/learn_source_menu", {{"param", "*/learn/source"}});
    usePopup("param_popup", "open", "osc/ratio");
    view.modalParamPrefix = Path("osc/ratio");
    view.addModalParamWidget(Path("osc/ratio/learn/source"), popupChooser);
    // Reset so that the flag checked below can only come from this message.
    engine.learnMapRebuildRequested.store(false);

    // The value is stored, a learn-map rebuild is requested and both choosers are updated: the
    // bound one through its real path and the popup's through its "*" address.
    view.handleMessage(
        Message(Path("set_param/*/learn/source"), Value(586.f), Message::kGestureSingle));
    EXPECT_EQ(real("osc/ratio/learn/source"), 586.f);
    EXPECT_TRUE(engine.learnMapRebuildRequested.load());
    EXPECT_TRUE(sent.empty()) << "learn sources are not the host's";
    ASSERT_EQ(chooser->addresses(), (std::vector<std::string>{"set_param/osc/ratio/learn/source"}));
    EXPECT_EQ(chooser->received[0].value, Value(586.f));
    ASSERT_EQ(popupChooser->addresses(), (std::vector<std::string>{"set_param/*/learn/source"}));
    EXPECT_EQ(popupChooser->received[0].value, Value(586.f));

    // Whatever its flags, a learn source never goes to the host.
    view.handleMessage(
        Message(Path("set_param/osc/ratio/learn/source"), Value(0.f), Message::kProcessorUpdate));
    // Even as an engine update, the value is stored (586 back to 0) and still not sent.
    EXPECT_EQ(real("osc/ratio/learn/source"), 0.f);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ViewMessagesTest, ALearnedControllerHasOneNameWhetherBoundOrCaught)
{
    // Channel 2, controller 74.
    constexpr int kKey = 2 * 256 + 74;
    RecordingWidget* popup = add("param_popup", {{"state", "open"}});
    RecordingWidget* chooser = add("param_popup/learn_source_menu", {{"param", "*/learn/source"}});
    // Lets the controller read stored learn sources when it rebinds the popup's widgets.
    view.popupController.engineParams = &engine.params;

    // kKey is 2 · 256 + 74 = 586, the same value stored in the learn-source test above. The item
    // name cc74 carries only the controller part.
    engine.caughtController.store(kKey);
    view.popupController.popupPath = Path("param_popup");
    // On the frame, the caught key is offered to the open popup as a new menu item named cc74,
    // with the key as its value.
    view.onFrame(nullptr);
    ASSERT_EQ(popup->addresses(), (std::vector<std::string>{"learn_source_menu/do/add_item/cc74"}));
    EXPECT_EQ(popup->received[0].value, Value(float(kKey)));

    // The chosen item is stored; when the popup is opened again it names it alike.
    view.popupController.modalParam = Path("osc/ratio");
    // The chosen item's value is stored for osc/ratio through "*". Rebinding then clears the
    // chooser and adds the same cc74 item again, so caught and stored keys share one name.
    view.handleMessage(Message(Path("set_param/*/learn/source"), popup->received[0].value));
    chooser->received.clear();
    view.popupController.bindModalWidgets();
    EXPECT_EQ(chooser->addresses(),
              (std::vector<std::string>{"do/clear_items", "do/add_item/cc74"}));
    EXPECT_EQ(chooser->received.back().value, Value(float(kKey)));
}

TEST_F(ViewMessagesTest, MtsEspOverridesTheScaleChooserAndHostSyncSwapsTheSequencerDials)
{
    RecordingWidget* scale = add("input-scale");
    // mts_esp 1 sends do/override "MTS-ESP" to the scale chooser, and 0 sends an undefined value.
    // Both changes still go to the link.
    view.handleMessage(
        Message(Path("set_param/input/mts_esp"), Value(1.f), Message::kGestureSingle));
    view.handleMessage(
        Message(Path("set_param/input/mts_esp"), Value(0.f), Message::kGestureSingle));
    ASSERT_EQ(scale->addresses(), (std::vector<std::string>{"do/override", "do/override"}));
    EXPECT_EQ(scale->received[0].value, Value("MTS-ESP"));
    EXPECT_FALSE(scale->received[1].value);
    EXPECT_EQ(sentAddresses(),
              (std::vector<std::string>{"set_param/input/mts_esp", "set_param/input/mts_esp"}))
        << "the setting still reaches the host";

    // Without a rate dial nothing changes.
    RecordingWidget* ratio = add("seq-ratio", {{"visible", 1}});
    // Only the ratio dial exists so far, so the swap is skipped and the dial stays visible.
    view.handleMessage(Message(Path("set_param/seq/host"), Value(1.f), Message::kProcessorUpdate));
    EXPECT_EQ(ratio->valueAt(Path("visible")), Value(1));

    RecordingWidget* rate = add("seq-rate", {{"visible", 1}});
    // The labels live among the background widgets, apart from the dials in the foreground.
    Widget* rateLabel =
        view.rootView->addBackgroundWidget<Widget>(Path("seq-rate-label"), {{"visible", 1}});
    Widget* ratioLabel =
        view.rootView->addBackgroundWidget<Widget>(Path("seq-ratio-label"), {{"visible", 0}});
    // Host sync on hides the rate dial and its label and turns off its popup, and shows the ratio
    // side; off reverses both. Each change marks the root dirty.
    for (bool host : {true, false})
    {
        SCOPED_TRACE(host);
        view.rootView->setDirty(false);
        view.handleMessage(Message(Path("set_param/seq/host"), Value(host ? 1.f : 0.f),
                                   Message::kProcessorUpdate));
        EXPECT_EQ(rate->valueAt(Path("visible")), Value(host ? 0 : 1));
        EXPECT_EQ(rate->valueAt(Path("trigger_popup")), Value(host ? 0 : 1));
        EXPECT_EQ(rateLabel->valueAt(Path("visible")), Value(host ? 0 : 1));
        EXPECT_EQ(ratio->valueAt(Path("visible")), Value(host ? 1 : 0));
        EXPECT_EQ(ratio->valueAt(Path("trigger_popup")), Value(host ? 1 : 0));
        EXPECT_EQ(ratioLabel->valueAt(Path("visible")), Value(host ? 1 : 0));
        EXPECT_TRUE(view.rootView->dirty);
    }
}

TEST_F(ViewMessagesTest, MtsEspTextAimsTheScaleRequestAndFollowsTheServer)
{
    // A view without an engine shows no status text.
    EXPECT_EQ(RodezEruviView(nullptr).showMtsEspStatus(), Text());
    // No MTS-ESP library here: never a master.
    EXPECT_EQ(view.showMtsEspStatus(), Text("MTS-ESP is on. Waiting for a server."));

    // MTS-ESP off: the scale chooser's request stays its own.
    view.handleMessage(Message(Path("do/scale_popup")));
    // With MTS-ESP off, the scale request leaves the pending popup path empty.
    EXPECT_TRUE(view.popupController.pending.popupPath.empty());

    engine.params.setFromRealValue(Path("input/mts_esp"), Value(1.f));
    // With it on, the request turns into the message popup serving scale_file, with no size and
    // two queued property messages: the text colour and then the status text.
    view.handleMessage(Message(Path("do/scale_popup")));
    const PopupControllerState& pending = view.popupController.pending;
    EXPECT_EQ(pending.popupPath, Path("message_popup"));
    EXPECT_EQ(pending.modalParam, Path("scale_file"));
    EXPECT_FALSE(pending.popupSize);
    ASSERT_EQ(pending.messages.size(), 2u);
    EXPECT_EQ(str(pending.messages[0].address), "set_prop/text_color");
    EXPECT_EQ(pending.messages[0].value, Value("ink"));
    EXPECT_EQ(str(pending.messages[1].address), "set_prop/message");
    EXPECT_EQ(pending.messages[1].value, Value("MTS-ESP is on. Waiting for a server."));

    // The engine's update reaches the message popup only while it shows the scale text.
    RecordingWidget* popup = usePopup("message_popup", "open", "scale_file");
    // States containing "open" (pre_open, opening and open) get the refreshed message; closing and
    // closed do not.
    for (const char* state : {"pre_open", "opening", "open", "closing", "closed"})
    {
        popup->received.clear();
        popup->setCStringProperty(Path("state"), state);
        view.handleMessage(
            Message(Path("do/update_mts_popup"), Value(), Message::kProcessorUpdate));
        const bool shows = std::string(state).find("open") != std::string::npos;
        EXPECT_EQ(popup->addresses(),
                  shows ? std::vector<std::string>{"set_prop/message"} : std::vector<std::string>{})
            << state;
    }
    popup->setCStringProperty(Path("state"), "open");
    popup->received.clear();
    // The popup is open but serves osc/ratio, so the update does not concern its text.
    view.popupController.modalParam = Path("osc/ratio");
    view.handleMessage(Message(Path("do/update_mts_popup")));
    EXPECT_TRUE(popup->received.empty()) << "a message about something else";
}

TEST_F(ViewMessagesTest, MovingALearningPopupClearsTheLearnTargetFirst)
{
    RecordingWidget* popup = usePopup("param_popup", "open", "osc/ratio");
    // move_category "learnable" lets start_learn begin learning for this popup.
    popup->setCStringProperty(Path("move_category"), "learnable");
    view.handleMessage(Message(Path("do/start_learn")));
    ASSERT_TRUE(engine.learning.load());
    // Moving to the previous parameter ends learning and empties the learn target.
    view.handleMessage(Message(Path("do/move_popup_previous")));
    EXPECT_FALSE(engine.learning.load());
    EXPECT_TRUE(engine.learnTarget.empty());
}

// ---- key commands ----

TEST_F(ViewMessagesTest, KeyCommandsGoToThePlugInThePopupInUseAndThePatcher)
{
    RecordingWidget* patcher = add("patcher");
    // Undo and redo go to the link as gesture commands and return 0, meaning handled now. Delete
    // goes to the patcher widget.
    EXPECT_EQ(view.handleKeyCommand(Symbol("undo")), 0);
    EXPECT_EQ(view.handleKeyCommand(Symbol("redo")), 0);
    EXPECT_EQ(sentAddresses(), (std::vector<std::string>{"do/undo_gesture", "do/redo_gesture"}));
    EXPECT_EQ(view.handleKeyCommand(Symbol("delete")), 0);
    EXPECT_EQ(patcher->addresses(), (std::vector<std::string>{"do/delete_selected"}));

    // No popup in use: nothing is sent anywhere.
    sent.clear();
    // With no popup in use, number keys and moves are swallowed, as are the unknown "unbound" and
    // a bare "num_".
    for (const char* key : {"num_point", "move_left", "move_right", "move_out", "unbound", "num_"})
        EXPECT_EQ(view.handleKeyCommand(Symbol(key)), 0) << key;
    EXPECT_TRUE(sent.empty());

    RecordingWidget* popup = usePopup("param_popup", "open", "osc/ratio");
    struct Case
    {
        const char* key;
        const char* expected;
    } cases[] = {{"num_7", "do/key/7"},
                 {"num_point", "do/key/point"},
                 {"num_enter", "do/key/enter"},
                 {"move_right", "do/move_popup_next"},
                 {"move_left", "do/move_popup_previous"},
                 {"move_out", "do/move_out"}};
    // Each key becomes one message to the popup with an undefined value: number keys become
    // do/key/ plus the rest of the name, and moves become popup navigation.
    for (const Case& c : cases)
    {
        popup->received.clear();
        EXPECT_EQ(view.handleKeyCommand(Symbol(c.key)), 0) << c.key;
        EXPECT_EQ(popup->addresses(), (std::vector<std::string>{c.expected})) << c.key;
        EXPECT_FALSE(popup->received[0].value);
    }

    // The popup's replies come back through the view ("*" is the served parameter).
    popup->reply = [](const Message& m, MessageList& replies)
    {
        if (str(m.address) == "do/key/enter")
            replies.push_back(Message(Path("set_param/*/amount"), Value(0.5f)));
        replies.push_back(Message(Path("ok")));
    };
    sent.clear();
    EXPECT_EQ(view.handleKeyCommand(Symbol("num_enter")), 0);
    // The popup answers enter with a set_param on "*", which the view resolves to osc/ratio before
    // sending. The "ok" reply is not sent.
    EXPECT_EQ(sentAddresses(), (std::vector<std::string>{"set_param/osc/ratio/amount"}));

    // A busy popup keeps the command, and every later one, for the next frame.
    bool busy = true;
    popup->reply = [&busy](const Message&, MessageList& replies)
    {
        if (busy) replies.push_back(Message(Path("busy")));
    };
    popup->received.clear();
    // A "busy" reply makes the call return 1. Trace: the direct call sends do/key/1; the first
    // frame sends it again, gets busy and keeps both keys; after busy clears, the next frame sends
    // do/key/1 and do/key/2 and empties the queue, for four messages in all.
    EXPECT_EQ(view.handleKeyCommand(Symbol("num_1")), 1);
    view.pendingKeyCommands = {Symbol("num_1"), Symbol("num_2")};
    view.onFrame(nullptr);
    EXPECT_EQ(view.pendingKeyCommands.size(), 2u);
    busy = false;
    view.onFrame(nullptr);
    EXPECT_TRUE(view.pendingKeyCommands.empty());
    EXPECT_EQ(popup->addresses(),
              (std::vector<std::string>{"do/key/1", "do/key/1", "do/key/1", "do/key/2"}));

    // Without a link undo and redo go nowhere.
    sent.clear();
    // With no link, undo still returns 0 and sends nothing.
    view.controllerCallback = nullptr;
    EXPECT_EQ(view.handleKeyCommand(Symbol("undo")), 0);
}

// ---- save as ----

class SaveAsTest : public ViewMessagesTest
{
protected:
    SaveAsTest()
    {
        // The presets folder for the maker and product is created in the user data location, and
        // the tests write under it.
        presets =
            kq::getUserDataFolder(Text(kMakerName), Text(kPresetProductName), Symbol("presets"));
        fs::create_directories(native(presets));
        // The injected dialog records the start folder, suggested name and filter. It answers with
        // answer and answerCancelled.
        view.saveFileDialog =
            [this](const TextPath& start, const Text& name, const Text& filter, bool& cancelled)
        {
            shown.push_back({native(start), name.toString(), filter.toString()});
            cancelled = answerCancelled;
            return answer;
        };
        // A real message popup, so failures can be read back through messageText.
        popup = addMessagePopup();
    }
    static std::string native(const TextPath& p) { return kq::toNativePathText(p).toString(); }
    static TextPath path(const std::string& native)
    {
        return kq::fromNativePathText(Text(native.c_str()));
    }

    // "Save as" from the files popup, then the frame that takes the job's result.
    // An empty choice is a dialog that failed, unless cancelled says otherwise.
    void saveAs(const std::string& chosen, bool cancelled = false)
    {
        // An empty string becomes an empty TextPath, which counts as a failed dialog unless
        // cancelled is set.
        answer = chosen.empty() ? TextPath() : path(chosen);
        answerCancelled = cancelled;
        view.handleMessage(Message(Path("do/save_as")));
        // The dialog's result is taken on a frame after the request, so the frame step is part of
        // every save.
        view.onFrame(nullptr);
    }
    void setCurrentPatch(const char* name)
    {
        // current_patch is text relative to the presets folder, and the dialog's start folder and
        // name come from it.
        engine.params.setFromRealValue(Path("current_patch"), Value(name));
    }

    struct Shown
    {
        std::string start, name, filter;
    };
    TextPath presets;
    TextPath answer;
    bool answerCancelled{false};
    std::vector<Shown> shown;
    PopupMessage* popup{nullptr};
};

TEST_F(SaveAsTest, TheDialogStartsAtTheCurrentPatchFolderWhenThereIsOne)
{
    const std::string root = native(presets);
    fs::create_directories(root + "/Bass");
    // The dialog starts in the patch's folder only when that folder exists under presets. Bass
    // exists; Lead does not, and "../../Bass" climbs out, so both fall back to the root. The name
    // is the file stem, or new_preset when no patch is set.
    struct Case
    {
        const char* currentPatch;
        std::string start;
        const char* name;
    } cases[] = {
        {"", root, "new_preset"},
        {"Bass/Deep.kqpreset", root + "/Bass", "Deep"},
        {"Lead/Saw.kqpreset", root, "Saw"}, // no such folder
        {"../../Bass/x.kqpreset", root, "x"},
        {"Deep", root, "Deep"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.currentPatch);
        shown.clear();
        setCurrentPatch(c.currentPatch);
        saveAs("");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].start, c.start);
        EXPECT_EQ(shown[0].name, c.name);
        EXPECT_EQ(shown[0].filter, "Preset files:kqpreset");
    }
}

TEST_F(SaveAsTest, APresetInThePresetsFolderIsSavedByTheEngineUnderItsRelativeName)
{
    // A choice inside the presets folder is sent to the engine as do/save_as with the relative
    // path and flags 0. No message popup is opened.
    saveAs(native(presets) + "/Bass/Deep.kqpreset");
    ASSERT_EQ(sentAddresses(), (std::vector<std::string>{"do/save_as"}));
    EXPECT_EQ(sent[0].value, Value("Bass/Deep.kqpreset"));
    EXPECT_EQ(sent[0].flags, 0);
    EXPECT_EQ(view.popupController.popupPath, Path()) << "nothing to report";

    // Through to the engine: the file is written and becomes the current patch.
    forwardToEngine = true;
    sent.clear();
    // Keys did not exist beforehand, yet with forwarding on the file is written there and
    // current_patch becomes its relative name.
    saveAs(native(presets) + "/Keys/Soft.kqpreset");
    EXPECT_TRUE(fs::is_regular_file(native(presets) + "/Keys/Soft.kqpreset"));
    EXPECT_EQ(engine.params.getRealValue(Path("current_patch")).getTextValue(),
              Text("Keys/Soft.kqpreset"));
}

TEST_F(SaveAsTest, AFileElsewhereGetsTheCompressedProcessorState)
{
    kq::test::ScratchFolder elsewhere;
    engine.params.setFromRealValue(Path("osc/ratio"), Value(3.f));
    const std::string file = elsewhere.str() + "/Mine.kqpreset";
    // The old content must be replaced by the whole state blob, not added to.
    elsewhere.write("Mine.kqpreset", "old content");
    saveAs(file);
    // Outside the presets folder the view writes the file itself and sends nothing to the link.
    EXPECT_TRUE(sent.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kq::readBinaryFile(path(file), bytes));
    EXPECT_EQ(bytes, makeProcessorStateBlob(engine));
    kq::PropertyTree restored;
    // Round trip: the blob restores the osc/ratio value of 3 set above.
    ASSERT_TRUE(restoreProcessorStateBlob(bytes, restored));
    EXPECT_EQ(restored.valueAt(Path("osc/ratio")), Value(3.f));
    EXPECT_EQ(view.popupController.popupPath, Path());
}

TEST_F(SaveAsTest, NothingSavedIsSaidInTheEditorAndChangesNothing)
{
    kq::test::ScratchFolder elsewhere;
    const fs::path folder = elsewhere.path() / "taken.kqpreset";
    fs::create_directories(folder);
    elsewhere.write("file.txt", "keep");
    // Each failure opens the message popup in state "opening" with its own text, sends nothing and
    // leaves the disk as it was, which the checks after the loop confirm.
    struct Case
    {
        const char* what;
        std::string chosen; // empty: the dialog was cancelled or failed
        const char* text;
    } cases[] = {
        {"no dialog could be shown", "", "The preset was not saved: no file was chosen."},
        {"folder missing", elsewhere.str() + "/missing/x.kqpreset",
         "The preset could not be written to that file."},
        {"below a file", elsewhere.str() + "/file.txt/x.kqpreset",
         "The preset could not be written to that file."},
        {"a folder", folder.string(), "The preset could not be written to that file."},
        {"the presets folder itself", native(presets),
         "The preset was not saved: that file name cannot be used."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reset before each case, so the popup path check shows that this case opened the popup.
        view.popupController.popupPath = Path();
        popup->setCStringProperty(Path("state"), "closed");
        saveAs(c.chosen);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(view.popupController.popupPath, Path("message_popup"));
        EXPECT_EQ(popup->valueAt(Path("state")).getTextValue(), Text("opening"));
        EXPECT_EQ(messageText(), c.text);
    }
    // The folder standing in for a file is still empty, the text file is unchanged, and no
    // "missing" folder was created.
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
    EXPECT_EQ(elsewhere.read("file.txt"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));

    // A path that is not whole never names a file.
    view.popupController.popupPath = Path();
    popup->setCStringProperty(Path("state"), "closed");
    // A relative path is rejected before any write, so no "relative" folder appears in the working
    // directory.
    view.handleMessage(Message(Path("do/save_as_path"), Value("relative/x.kqpreset")));
    EXPECT_EQ(messageText(), "The preset was not saved: that file name cannot be used.");
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(SaveAsTest, ACancelledDialogSaysNothingAndSavesNothing)
{
    popup->setCStringProperty(Path("state"), "closed");
    // Cancelled with an empty answer: the dialog was still shown once, but nothing is sent, said
    // or written.
    saveAs("", true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(view.popupController.popupPath, Path()) << "a cancel is the user's choice";
    EXPECT_EQ(popup->valueAt(Path("state")).getTextValue(), Text("closed"));
    EXPECT_TRUE(fs::is_empty(native(presets)));
}

// The platform's dialog: a stand-in chooser program on PATH answers.
TEST_F(SaveAsTest, ThePlatformDialogIsTheLinuxChooserProgram)
{
    kq::test::ScratchFolder bin;
    // A shell script named zenity prints $KQ_CHOSEN as the chosen path, and owner_all makes it
    // executable.
    const fs::path program = bin.write("zenity", "#!/bin/sh\nprintf '%s\\n' \"$KQ_CHOSEN\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::string chosen = bin.str() + "/Chosen";
    kq::test::ScopedEnvironment pathVariable("PATH", bin.str().c_str());
    kq::test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", nullptr);
    kq::test::ScopedEnvironment answerVariable("KQ_CHOSEN", chosen.c_str());
    // Clearing the injected dialog makes the view fall back to the platform dialog.
    view.saveFileDialog = nullptr;
    view.handleMessage(Message(Path("do/save_as")));
    view.onFrame(nullptr);
    std::vector<uint8_t> bytes;
    // The script answers without an extension, and the saved file has .kqpreset appended.
    EXPECT_TRUE(kq::readBinaryFile(path(chosen + ".kqpreset"), bytes)) << "the extension is added";
    EXPECT_EQ(bytes, makeProcessorStateBlob(engine));

    // The chooser's user cancels (status 1): nothing is said.
    bin.write("zenity", "#!/bin/sh\nexit 1\n");
    // An exit status of 1 counts as a cancel; the status 255 below counts as a failed dialog.
    view.handleMessage(Message(Path("do/save_as")));
    view.onFrame(nullptr);
    EXPECT_EQ(view.popupController.popupPath, Path());

    // The chooser fails (another status): said in the editor.
    bin.write("zenity", "#!/bin/sh\nexit 255\n");
    view.handleMessage(Message(Path("do/save_as")));
    view.onFrame(nullptr);
    EXPECT_EQ(view.popupController.popupPath, Path("message_popup"));
    EXPECT_EQ(messageText(), "The preset was not saved: no file was chosen.");

    // No chooser program at all: a failed dialog, said in the editor.
    view.popupController.popupPath = Path();
    popup->setCStringProperty(Path("state"), "closed");
    // PATH is overridden a second time; the ScopedEnvironment objects restore their variables in
    // reverse order when the test ends.
    kq::test::ScopedEnvironment nowhere("PATH", "/nonexistent");
    view.handleMessage(Message(Path("do/save_as")));
    view.onFrame(nullptr);
    EXPECT_EQ(messageText(), "The preset was not saved: no file was chosen.");
}

// ---- clipboard ----

// Routes the clipboard functions to a backend for one scope.
struct ClipboardScope
{
    // Installs the backend for the scope and resets it to null on exit, so the global pointer
    // never outlives the local clipboard object.
    explicit ClipboardScope(kq::ClipboardBackend& backend) { kq::setClipboardBackend(&backend); }
    ~ClipboardScope() { kq::setClipboardBackend(nullptr); }
};

TEST_F(ViewMessagesTest, CopyAndPasteGoThroughTheX11Clipboard)
{
    kq::test::XvfbDisplay xvfb;
    // The test is skipped without Xvfb; if Xvfb is installed but not running, the problem text is
    // reported.
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();
    kq::X11Clipboard clipboard(xvfb.name());
    // A second connection reads what the view put on the clipboard, as another program would.
    kq::X11Clipboard otherProgram(xvfb.name());
    ClipboardScope scope(clipboard);
    forwardToEngine = true;

    engine.params.setFromRealValue(Path("osc/ratio"), Value(3.f));
    // The copy is handled in the editor and not sent to the link; the other connection must then
    // see non-empty text.
    view.handleMessage(Message(Path("do/copy_to_clipboard")));
    EXPECT_TRUE(sent.empty()) << "the copy is the editor's";
    const std::string copied = otherProgram.getText();
    EXPECT_FALSE(copied.empty());

    engine.params.setFromRealValue(Path("osc/ratio"), Value(5.f));
    // The paste brings back the copied 3 over the 5 set after the copy.
    view.handleMessage(Message(Path("do/paste_from_clipboard")));
    EXPECT_EQ(real("osc/ratio"), 3.f);

    // Text that is not a patch changes nothing.
    for (const char* text :
         {"hello, not a patch", "{}", "<xml/>", "QUJD", "{\"unknown\": 1}", "[1, 2]"})
    {
        // Each of these texts must leave osc/ratio at 5.
        SCOPED_TRACE(text);
        engine.params.setFromRealValue(Path("osc/ratio"), Value(5.f));
        ASSERT_TRUE(otherProgram.setText(text));
        view.handleMessage(Message(Path("do/paste_from_clipboard")));
        EXPECT_EQ(real("osc/ratio"), 5.f);
    }
}

TEST_F(ViewMessagesTest, AFailedCopyIsSaidInTheEditor)
{
    kq::MemoryClipboard clipboard;
    // An unreachable memory clipboard makes the copy fail.
    clipboard.setReachable(false);
    ClipboardScope scope(clipboard);
    addMessagePopup();
    view.handleMessage(Message(Path("do/copy_to_clipboard")));
    EXPECT_EQ(view.popupController.popupPath, Path("message_popup"));
    EXPECT_EQ(messageText(), "The patch could not be copied to the clipboard.");

    // Without an engine there is nothing to copy and nothing to say.
    RodezEruviView bare(nullptr);
    // A bare view has no patch to copy and opens no popup.
    bare.handleMessage(Message(Path("do/copy_to_clipboard")));
    EXPECT_TRUE(bare.popupController.popupPath.empty());
}
// ---- in the whole editor ----

TEST(ViewMessagesInTheEditor, TheRealWidgetsAnswerAtTheirNames)
{
    // The full editor rig, with the real widgets. Messages bound for the controller are collected
    // in rig.toController.
    kq::test::EditorRig rig;
    RodezEruviView& view = rig.view;
    Widget* rate = view.widgets.widgetAt(Path("seq-rate"));
    Widget* ratio = view.widgets.widgetAt(Path("seq-ratio"));
    Widget* ratioLabel = view.rootView->backgroundWidgets.widgetAt(Path("seq-ratio-label"));
    ASSERT_TRUE(rate && ratio && ratioLabel);
    view.handleMessage(Message(Path("set_param/seq/host"), Value(1.f), Message::kProcessorUpdate));
    EXPECT_EQ(rate->valueAt(Path("visible")), Value(0));
    EXPECT_EQ(ratio->valueAt(Path("visible")), Value(1));
    EXPECT_EQ(ratioLabel->valueAt(Path("visible")), Value(1));

    // The engine's lock reaches the dial of the parameter.
    view.handleMessage(
        Message(Path("set_param/env1/attack/lock"), Value(1.f), Message::kProcessorUpdate));
    int locked = 0;
    // Counts the widgets in the index that show exactly env1/attack and are locked; at least one
    // must be.
    for (Widget* w : view.paramWidgets.listAt(Path("env1/attack")))
        locked +=
            w->getParamPath() == Path("env1/attack") && w->valueAt(Path("locked")) == Value(1);
    EXPECT_GE(locked, 1);

    // A cancelled save says nothing; a dialog that could not be shown is said
    // in the editor's own message popup.
    for (const bool cancelled : {true, false})
    {
        SCOPED_TRACE(cancelled);
        // Both runs return an empty path, so only the cancelled flag tells them apart.
        view.saveFileDialog = [cancelled](const TextPath&, const Text&, const Text&, bool& c)
        {
            c = cancelled;
            return TextPath();
        };
        view.handleMessage(Message(Path("do/save_as")));
        view.onFrame(nullptr);
        // Twenty frames give the message popup time to reach its open state.
        rig.frames(20);
        if (cancelled)
        {
            EXPECT_EQ(rig.state("message_popup"), "closed");
            EXPECT_TRUE(view.popupController.popupPath.empty());
            continue;
        }
        EXPECT_EQ(rig.state("message_popup"), "open");
        EXPECT_EQ(rig.widget("message_popup/menu/home/message").textAt(Path("text")).toString(),
                  "The preset was not saved: no file was chosen.");
    }
    // rfind with position 0 tests for a "do/save" prefix; no such message may have reached the
    // controller.
    for (const Message& m : rig.toController)
        EXPECT_NE(str(m.address).rfind("do/save", 0), 0u) << "nothing is saved";
}
} // namespace
