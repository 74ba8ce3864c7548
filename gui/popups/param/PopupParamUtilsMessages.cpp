// kq::PopupParamUtils: messages, events, the frame step and the keypad.

#include <utility>

#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/widgets/labels/NumberField.h"

namespace kq
{

// Every parameter change that reaches the popup is copied unchanged into the replies; with no
// reply list it is dropped.
void PopupParamUtils::handleParam(const Message& m, MessageList* replies)
{
    if (replies) replies->pushCopy(m);
}

bool PopupParamUtils::handleOtherMessage(const Message& m, MessageList* replies)
{
    static const Symbol learnSourceMenu("learn_source_menu");
    // Only addresses whose first element is learn_source_menu are taken; for any other, false
    // reports the message as not handled.
    if (m.address.empty() || m.address.first() != learnSourceMenu) return false;
    // The first element is stripped, so "learn_source_menu/x" reaches the source list as "x"; the
    // value and flags are kept.
    Message inner(m.address.tail(), m.value, m.flags);
    invokeMessageCallback(WidgetTree::widgetAt(shownNode, Path("menu/learn/source")), inner);
    if (replies) replies->push_back(std::move(inner));
    return true;
}

void PopupParamUtils::handleOwnCommand(Symbol, const Message& m, MessageList* replies)
{
    // The address without "do": "do/key/7" gives "key/7", whose first element picks the branch
    // below.
    const Path command = m.address.tail();
    if (command.empty()) return;
    const Symbol c = command.first();
    const auto is = [c](const char* name) { return c == Symbol::hashOnly(name); };
    static const Path learnPage("menu/learn");
    static const Path numberPage("menu/number");
    static const Path homePage("menu/home");

    if (is("lfo") || is("locks") || is("number"))
    {
        life.goToPage(Path(c));
    }
    else if (is("learn"))
    {
        reply(replies, "do/start_learn");
        life.goToPage(Path("learn"));
    }
    else if (is("back"))
    {
        // Leaving the learn page stops learning, and leaving the number page discards keypad
        // input, before turning back.
        if (life.fromPage == learnPage) reply(replies, "do/stop_learn");
        if (life.fromPage == numberPage) keypad.reset();
        life.goToPage(Path("out"));
    }
    else if (is("cancel"))
    {
        // Cancel is honoured only in pre-open; in any other state nothing is replied.
        if (life.state() != PopupState::kPreOpen) return;
        life.setState(PopupState::kCancel);
        reply(replies, "ack");
    }
    else if (is("move_out"))
    {
        if (!life.isReadyForInput())
        {
            reply(replies, "busy");
            return;
        }
        // This is handled as a fresh message: from the home page it closes the popup, and from any
        // other page it runs the "back" branch above. "ok" follows whatever replies that produces.
        handleMessage(Message(Path(life.fromPage == homePage ? "do/close" : "do/back")), replies);
        reply(replies, "ok");
    }
    else if (is("move_popup_next") || is("move_popup_previous"))
    {
        // Without a reply list nothing happens, not even "busy"; otherwise the command is echoed
        // and then "ok" is replied, or only "busy".
        if (!replies) return;
        if (life.isReadyForInput())
        {
            replies->pushCopy(m);
            reply(replies, "ok");
        }
        else
        {
            reply(replies, "busy");
        }
    }
    else if (is("key"))
    {
        // The key is the second element, "7" in "key/7"; a bare "key" is ignored.
        if (command.size() > 1) handleKey(command[1], replies);
    }
    else if (is("clear_locks"))
    {
        if (replies) replies->pushCopy(m);
        life.flashWidget(Path("menu/locks/clear_locks"));
    }
    else if (is("update_paths"))
    {
        enablePageButtons();
    }
}

void PopupParamUtils::handleOwnProperty(Symbol key, const Message&)
{
    // Any "target" message discards keypad input, even one that sets the same path.
    if (key == "target"_sym) keypad.reset();
}

void PopupParamUtils::setDirty(bool d)
{
    // Widgets whose "visible" value is 0 keep their flag; the popup's own flag is set regardless.
    WidgetTree::subtreeAt(shownNode, Path()).forEachWidget([d](Widget& w) {
        if (w.valueAt("visible").getIntValue() != 0) w.setDirty(d);
    });
    dirty = d;
}

void PopupParamUtils::beforeClocks(int, const DrawContext& context)
{
    // Only a pending request with a changed pixel size resizes; the request is cleared either way.
    if (!resizePending) return;
    const Vec2 size = context.coordinates.viewSizeInPixels;
    if (size != lastViewSize)
    {
        lastViewSize = size;
        WidgetTree::subtreeAt(shownNode, Path()).resizeAll(context);
    }
    resizePending = false;
}

void PopupParamUtils::afterClocks(const DrawContext&)
{
    static const Path syncWidget("menu/lfo/sync");
    static const Path syncParam("*/lfo/sync");
    static const Path visible("visible");
    // Rate and its caption show while the LFO runs free, ratio and its
    // caption while it is synced.
    static const Path freeRunning[] = {Path("menu/lfo/rate"), Path("menu/lfo/rate_label")};
    static const Path synced[] = {Path("menu/lfo/ratio"), Path("menu/lfo/ratio_label")};
    const Widget* sync = WidgetTree::widgetAt(shownNode, syncWidget);
    // A missing sync widget counts as free running; a normalized value of 0.5 or above counts as
    // synced.
    const bool isSynced =
        sync && sync->params.getNormalizedValue(syncParam).getFloatValue() >= 0.5f;
    for (const Path& path : freeRunning)
        if (Widget* w = WidgetTree::widgetAt(shownNode, path)) w->setBoolProperty(visible, !isSynced);
    for (const Path& path : synced)
        if (Widget* w = WidgetTree::widgetAt(shownNode, path)) w->setBoolProperty(visible, isSynced);
    followTargetValue();
}

void PopupParamUtils::followTargetValue()
{
    static const Path fieldPath("menu/number/field");
    static const Path star("*");
    auto* field = dynamic_cast<NumberField*>(WidgetTree::widgetAt(shownNode, fieldPath));
    // Nothing is followed unless the field is a NumberField and the keypad reports its number as
    // fresh.
    if (!field || !keypad.numberFresh) return;
    const float v = field->params.getRealValue(star).getFloatValue();
    // The field's real value is formatted with the field's own valueText; the text and the redraw
    // flag are updated only when follow returns true.
    if (keypad.follow(v, [field](float x) { return field->valueText(x); }))
    {
        field->setTextProperty(Path("text"), keypad.numberText);
        field->dirty = true;
    }
}

void PopupParamUtils::handleKey(Symbol key, MessageList* replies)
{
    static const Path fieldPath("menu/number/field");
    static const Path page("menu/number");
    auto* field = dynamic_cast<NumberField*>(WidgetTree::widgetAt(shownNode, fieldPath));
    if (!field) return;
    life.flashWidget(page + NumberKeypad::keyWidgetName(key));

    if (key == Symbol::hashOnly("enter"))
    {
        float value = 0.f;
        // enter decides from the field's range and integer setting whether to send, and writes the
        // number into value.
        const bool send = keypad.enter(field->range, field->integerValues,
                                       [field](float x) { return field->valueText(x); }, value);
        // Without a target the value would name no parameter: nothing is sent.
        if (send && replies && !life.targetPath.empty())
        {
            static const Path setParam("set_param");
            replies->push_back(Message(setParam + life.targetPath, Value(value),
                                       Message::kGestureSingle));
        }
        // When nothing is sent, the text is refreshed from the target's value if the keypad's
        // number counts as fresh.
        if (!send) followTargetValue();
    }
    else
    {
        keypad.editKey(key);
    }
    // Every key, enter included, ends with the field showing the keypad's text.
    field->setTextProperty(Path("text"), keypad.numberText);
    field->dirty = true;
}

} // namespace kq
