// kq::PopupParamUtils: messages, events, the frame step and the keypad.

#include <utility>

#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/widgets/labels/NumberField.h"

namespace kq
{

namespace
{
Message reply(const char* address) { return Message(Path(address)); }

void storeRect(PropertyTree& properties, const char* key, const Rect& r)
{
    properties.setProperty(Path(key), r.toValue());
}
} // namespace

void PopupParamUtils::handleMessage(Message m, MessageList* replies)
{
    static const Symbol doVerb("do");
    static const Symbol setParam("set_param");
    static const Symbol setProp("set_prop");
    static const Symbol learnSourceMenu("learn_source_menu");
    static const Symbol stateKey("state");
    static const Symbol boundsKey("bounds");
    static const Symbol contentBoundsKey("content_bounds");
    static const Symbol targetBoundsKey("target_bounds");

    const Symbol verb = m.address.first();
    bool storeProperty = verb == setProp;
    if (verb == doVerb)
    {
        handleCommand(m, replies);
    }
    else if (verb == setParam)
    {
        if (replies) replies->pushCopy(m);
    }
    else if (verb == setProp)
    {
        handleProperty(m);
        // "state" keeps what the life cycle left; the rectangles keep the form
        // they were stored in.
        const Symbol key = m.address.size() > 1 ? m.address[1] : Symbol();
        if (m.address.size() == 2 && (key == stateKey || key == boundsKey ||
                                      key == contentBoundsKey || key == targetBoundsKey))
            storeProperty = false;
    }
    else if (verb == learnSourceMenu)
    {
        Message inner(m.address.tail(), m.value, m.flags);
        invokeMessageCallback(WidgetTree::widgetAt(shownNode, Path("menu/learn/source")), inner);
        if (replies) replies->push_back(std::move(inner));
    }
    else
    {
        if (replies) replies->pushCopy(m);
    }

    if (verb == setParam)
        Widget::handleMessage(std::move(m), nullptr);
    else if (storeProperty)
        Widget::handleMessage(std::move(m), nullptr);
    dirty = true;
}

void PopupParamUtils::handleCommand(const Message& m, MessageList* replies)
{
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
        if (replies) replies->push_back(reply("do/start_learn"));
        life.goToPage(Path("learn"));
    }
    else if (is("back"))
    {
        if (life.fromPage == learnPage && replies) replies->push_back(reply("do/stop_learn"));
        if (life.fromPage == numberPage) keypad.reset();
        life.goToPage(Path("out"));
    }
    else if (is("close"))
    {
        life.setState(PopupState::kClosing);
        if (replies) replies->push_back(reply("ack"));
    }
    else if (is("cancel"))
    {
        if (life.state() != PopupState::kPreOpen) return;
        life.setState(PopupState::kCancel);
        if (replies) replies->push_back(reply("ack"));
    }
    else if (is("move_out"))
    {
        if (!life.isReadyForInput())
        {
            if (replies) replies->push_back(reply("busy"));
            return;
        }
        handleMessage(Message(Path(life.fromPage == homePage ? "do/close" : "do/back")), replies);
        if (replies) replies->push_back(reply("ok"));
    }
    else if (is("move_popup_next") || is("move_popup_previous"))
    {
        if (!replies) return;
        if (life.isReadyForInput())
        {
            replies->pushCopy(m);
            replies->push_back(reply("ok"));
        }
        else
        {
            replies->push_back(reply("busy"));
        }
    }
    else if (is("key"))
    {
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

void PopupParamUtils::handleProperty(const Message& m)
{
    if (m.address.size() < 2) return;
    const Symbol key = m.address[1];
    const auto is = [key](const char* name) { return key == Symbol::hashOnly(name); };
    const auto symbolOf = [&m]() { return Symbol(m.value.getTextValue()); };

    if (is("target"))
    {
        life.targetPath = pathFromText(m.value.getTextValue());
        keypad.reset();
    }
    else if (is("move_float_side"))
        life.moveFloatSide = symbolOf();
    else if (is("move_target_bounds"))
        life.moveTargetBounds = Rect::fromValue(m.value);
    else if (is("move_content_bounds"))
        life.moveContentBounds = Rect::fromValue(m.value);
    else if (is("content_bounds"))
    {
        const Rect r = Rect::fromValue(m.value);
        storeRect(*this, "content_bounds", r);
        life.contentBounds = r;
        layoutPages(r);
    }
    else if (is("bounds"))
        setBoundsProperty(*this, Rect::fromValue(m.value));
    else if (is("target_bounds"))
    {
        const Rect r = Rect::fromValue(m.value);
        storeRect(*this, "target_bounds", r);
        life.targetBounds = r;
        life.targetPoint = r.center();
    }
    else if (is("state"))
        life.setState(symbolOf());
    else if (is("float_side"))
        life.floatSide = symbolOf();
}

void PopupParamUtils::setDirty(bool d)
{
    WidgetTree::subtreeAt(shownNode, Path()).forEachWidget([d](Widget& w) {
        if (w.valueAt("visible").getIntValue() != 0) w.setDirty(d);
    });
    dirty = d;
}

MessageList PopupParamUtils::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                             DrawContext context)
{
    return routePopupEvent(*this, life, coordinates, event, context);
}

MessageList PopupParamUtils::animate(int milliseconds, DrawContext context)
{
    return life.animate(milliseconds, context);
}

void PopupParamUtils::resize(DrawContext) {}

void PopupParamUtils::beforeClocks(int, const DrawContext& context)
{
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
    if (!field || !keypad.numberFresh) return;
    const float v = field->params.getRealValue(star).getFloatValue();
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
        const bool send = keypad.enter(field->range, field->integerValues,
                                       [field](float x) { return field->valueText(x); }, value);
        // Without a target the value would name no parameter: nothing is sent.
        if (send && replies && !life.targetPath.empty())
        {
            static const Path setParam("set_param");
            replies->push_back(Message(setParam + life.targetPath, Value(value),
                                       Message::kGestureSingle));
        }
        if (!send) followTargetValue();
    }
    else
    {
        keypad.editKey(key);
    }
    field->setTextProperty(Path("text"), keypad.numberText);
    field->dirty = true;
}

} // namespace kq
