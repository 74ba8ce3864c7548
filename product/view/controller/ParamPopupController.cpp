/*
 * Coordinates one parameter popup at a time, talking to it only through "set_prop" and "do"
 * messages. setPopupWidget, setPopupProp and addRequestMessage fill in the pending request, and
 * requestPopup commits it. requestPopup opens the popup at once when idle, toggles it when the
 * same target asks again, or else queues the request and closes the current popup so onPopupClosed
 * can open the queued one. openRequest sends the target and options, binds the popup's "*" widgets
 * to the modal parameter and places the content beside the target. movePopup and onPopupMoved
 * slide an open popup to a neighbouring parameter in navigationOrder.
 */
#include "product/view/controller/ParamPopupController.h"

#include <cmath>
#include <string>

#include "core/messages/ActorRegistry.h"
#include "gui/framework/drawing/RectPlacement.h"
#include "synth/params/ParamLocks.h"

using kq::Message;
using kq::Path;
using kq::Rect;
using kq::Symbol;
using kq::Text;
using kq::Value;
using kq::Widget;

namespace
{
constexpr float kBoundsInset = 0.25f; // popups stay this far inside the view
constexpr float kTargetGrowth = 0.5f; // a popup keeps clear of its target by this much
// The margin passed to placeRectOnSide between the popup and the grown target.
constexpr float kSideMargin = 0.25f;

const Path kStatePath("state");
const Symbol kStar("*");
const Symbol kUndefinedSide("undefined");

Text stateOf(const Widget* popup)
{
    // Without a popup the state is empty, so every state check fails.
    return popup ? popup->valueAt(kStatePath).getTextValue() : Text();
}

bool stateIs(const Text& state, const char* name)
{
    return state == Text(name);
}

// "closing", "cancel" and "closed" do not count as showing.
bool showing(const Text& state)
{
    return stateIs(state, "pre_open") || stateIs(state, "opening") || stateIs(state, "open") ||
           stateIs(state, "moving");
}

bool bothDefinedAndEqual(const Value& a, const Value& b)
{
    // Two undefined values never match, so a request without target bounds is never treated as the
    // same target.
    return a && b && a == b;
}

// The description's flag (absent: false).
bool flagOf(const kq::ParameterDescription& d, const char* name)
{
    return d.boolAt(Path(name), false);
}
} // namespace

bool isPopupShowingState(Symbol state)
{
    return state == Symbol("pre_open") || state == Symbol("opening") || state == Symbol("open") ||
           state == Symbol("moving");
}

// ---- assembling a request ----

void ParamPopupController::setPopupWidget(const Text& popupPathText)
{
    pending.popupPath = kq::pathFromText(popupPathText);
}

void ParamPopupController::setPopupProp(Symbol key, Value value)
{
    // These five keys stay with the controller. Any other key becomes a "set_prop/<key>" message,
    // replayed to the popup in openRequest. For example, key "title" becomes "set_prop/title".
    if (key == Symbol("modal_param"))
        pending.modalParam = kq::pathFromText(value.getTextValue());
    else if (key == Symbol("target_bounds"))
        pending.targetBounds = std::move(value);
    else if (key == Symbol("target_click_position"))
        pending.targetClickPosition = std::move(value);
    else if (key == Symbol("popup_size"))
        pending.popupSize = std::move(value);
    else if (key == Symbol("float_side"))
        pending.floatSide = Symbol(value.getTextValue());
    else
    {
        Path address("set_prop");
        address.append(key);
        pending.messages.push_back(Message(address, std::move(value)));
    }
}

void ParamPopupController::addRequestMessage(Message message)
{
    pending.messages.push_back(std::move(message));
}

void ParamPopupController::requestPopup(bool openNow)
{
    pending.openNow = openNow;
    PopupControllerState request = std::move(pending);

    // The click that closed a popup from outside does not reopen it on the same widget.
    if (bothDefinedAndEqual(request.targetBounds, closedTargetBounds))
    {
        // The block is one-shot: clearing it lets the next press on that widget open the popup,
        // and any queued request is dropped too.
        closedTargetBounds = Value();
        queued.clear();
        return;
    }
    // Null when no popup is in use or its path no longer finds a widget.
    Widget* popup = currentPopup();
    if (!popup)
    {
        // Idle, or the popup in use has left the widget tree: it can never
        // report "do/popup_closed", so waiting for it would block every popup.
        if (!popupPath.empty()) forgetPopup();
        openRequest(std::move(request));
        return;
    }

    const Text state = stateOf(popup);
    // A showing popup is closed, and no reopen is queued. In any other state the request is simply
    // dropped.
    if (request.popupPath == popupPath &&
        bothDefinedAndEqual(request.targetBounds, popupTargetBounds))
    {
        // The same widget asks again for its own popup: a toggle.
        queued.clear();
        if (showing(state)) sendToPopup(popup, Path("set_prop/state"), Value("closing"));
        return;
    }

    // The new request replaces any request already waiting, so only the latest one opens.
    queued = std::move(request);
    // A showing popup starts closing. A cancelled popup with an open-now request goes straight to
    // "closed". In any other state the request waits for onPopupClosed.
    if (showing(state))
        sendToPopup(popup, Path("set_prop/state"), Value("closing"));
    else if (stateIs(state, "cancel") && queued.openNow)
        sendToPopup(popup, Path("set_prop/state"), Value("closed")); // cut the fade-out short
}

void ParamPopupController::openRequest(PopupControllerState request)
{
    // If the popup widget is missing, the request is dropped and the controller keeps its earlier
    // state.
    Widget* popup = widgetAt(request.popupPath);
    if (!popup) return;
    popupPath = request.popupPath;
    popupTargetBounds = request.targetBounds;
    // A "*" parameter comes from inside the popup and keeps its current parameter.
    if (request.modalParam.empty() || request.modalParam.first() != kStar)
        requestedParam = request.modalParam;
    // For a "*" request this keeps the previous requestedParam as the modal parameter.
    modalParam = requestedParam;

    // Without target bounds, the popup's own "target_bounds" is used below.
    if (request.targetBounds)
        sendToPopup(popup, Path("set_prop/target_bounds"), request.targetBounds);
    if (request.floatSide != kUndefinedSide)
        sendToPopup(popup, Path("set_prop/float_side"), Value(request.floatSide.getText()));
    sendToPopup(popup, Path("set_prop/target"), Value(kq::pathText(requestedParam)));
    // The messages are replayed in order with no reply list, so any answers from the popup are
    // discarded.
    for (Message& m : request.messages)
        popup->handleMessage(std::move(m), nullptr);

    // Order matters: the widgets are bound first, then the popup is told to update its paths, then
    // the move buttons are set.
    bindModalWidgets();
    sendToPopup(popup, Path("do/update_paths"), Value());
    updateMoveButtons();

    // A requested "popup_size" takes the place of the popup's "content_size".
    const Rect size = Rect::fromValue(request.popupSize ? request.popupSize
                                                        : popup->valueAt(Path("content_size")));
    const Rect target = Rect::fromValue(
        request.targetBounds ? request.targetBounds : popup->valueAt(Path("target_bounds")));
    // The target grows by 0.5 so the popup keeps clear of it. placementBounds keeps the popup 0.25
    // inside the view.
    const Rect content = kq::placeRectOnSide(size, kq::grow(target, kTargetGrowth),
                                             placementBounds(), kSideMargin, request.floatSide);
    sendToPopup(popup, Path("set_prop/content_bounds"), content.toValue());

    // A request that is not open-now stays in "pre_open" until another state is sent, for example
    // "cancel" from cancelRequest.
    sendToPopup(popup, Path("set_prop/state"), Value("pre_open"));
    if (request.openNow) sendToPopup(popup, Path("set_prop/state"), Value("opening"));
}

void ParamPopupController::bindModalWidgets()
{
    Widget* popup = currentPopup();
    if (popupPath.empty() || !popup) return;
    if (appView)
    {
        appView->clearModalParamIndex();
        appView->modalParamPrefix = modalParam;
    }

    const Text modalText = kq::pathText(modalParam);
    const kq::ParameterDescription* modalDescription = findEngineDescription(modalText);
    // 1 only when a description is found and it is lockable.
    sendToPopup(popup, Path("set_prop/target_lockable"),
                Value(modalDescription && isLockableParam(*modalDescription) ? 1 : 0));

    // Widgets whose parameter path starts with "*" are gathered in one pass and bound in a second.
    std::vector<std::pair<Widget*, Path>> starWidgets;
    appView->widgets.subtreeAt(popupPath).forEachWidget(
        [&](Widget& w)
        {
            const Path param = w.getParamPath();
            if (!param.empty() && param.first() == kStar) starWidgets.emplace_back(&w, param);
        });

    const Symbol learn("learn"), source("source");
    for (auto& [w, starPath] : starWidgets)
    {
        const Path rest = starPath.tail();
        std::string fullText(modalText.getText());
        if (!rest.empty())
        {
            fullText += '/';
            fullText += kq::pathText(rest).getText();
        }
        const Text full(fullText.c_str());
        const kq::ParameterDescription* description = findEngineDescription(full);
        // A "*" widget with no matching engine parameter is disabled and not registered.
        if (!description)
        {
            w->setIntProperty(Path("enabled"), 0);
            w->setDirty(true);
            continue;
        }
        const Path fullPath = kq::pathFromText(full);
        w->params.addDescription(starPath, *description);
        const float x = engineParams ? engineParams->getRealValue(fullPath).getFloatValue() : 0.f;
        const size_t n = starPath.size();
        // Paths ending in "learn/source" get a chooser item instead of a value.
        if (n >= 2 && starPath[n - 2] == learn && starPath[n - 1] == source)
        {
            w->handleMessage(Message(Path("do/clear_items")), nullptr);
            // A code of 0 or below leaves the item list empty.
            const int code = kq::floatToIntTruncated(x);
            if (code > 0)
            {
                // Named by the controller number alone, as the frame step names a
                // caught one; the value keeps the channel (channel x 256 + number).
                const std::string item = "cc" + std::to_string(code & 0xFF);
                // For example, x = 2 * 256 + 74 = 586 gives code & 0xFF = 74, so the item is
                // "cc74" with the value 586.
                w->handleMessage(Message(Path("do/add_item") + Path(item.c_str()), Value(x)),
                                 nullptr);
            }
        }
        else
        {
            // The value goes to the widget under its "*" path, not the full path.
            w->handleMessage(Message(Path("set_param") + starPath, Value(x)), nullptr);
        }
        w->setIntProperty(Path("enabled"), 1);
        w->setDirty(true);
        w->setupParams();
        // Registered under the full path, after the modal index was cleared at the start.
        if (appView) appView->addModalParamWidget(fullPath, w);
    }
}

void ParamPopupController::updateMoveButtons()
{
    Widget* popup = currentPopup();
    if (popupPath.empty() || !popup) return;
    // With no navigation order, the move buttons are hidden and every movable flag is 0.
    const bool any = !navigationOrder.empty();
    sendToPopup(popup, Path("set_prop/show_move_buttons"), Value(any ? 1 : 0));
    for (const char* category : {"lfoable", "learnable", "lockable", "any"})
    {
        // Searching forward alone is enough, because findNeighbourParam wraps through every other
        // entry.
        const bool movable = any && !findNeighbourParam(modalParam, +1, Symbol(category)).empty();
        const std::string key = std::string("set_prop/movable_") + category;
        sendToPopup(popup, Path(key.c_str()), Value(movable ? 1 : 0));
    }
}

kq::Path ParamPopupController::findNeighbourParam(const Path& current, int direction,
                                                  Symbol category) const
{
    const long n = static_cast<long>(navigationOrder.size());
    // With fewer than two entries there is no neighbour.
    if (n < 2) return Path();
    long i = -1;
    for (long k = 0; k < n; ++k)
        if (navigationOrder[static_cast<size_t>(k)] == current)
        {
            i = k;
            break;
        }
    // A parameter not found in navigationOrder has no neighbour.
    if (i < 0) return Path();

    const bool anyCategory = category == Symbol("any");
    const bool lockable = category == Symbol("lockable");
    for (long k = 1; k < n; ++k)
    {
        // The "+ n" keeps the index non-negative, since % can be negative. For example, n = 5, i =
        // 0, direction -1, k = 1 gives ((-1 % 5) + 5) % 5 = 4.
        const long e = ((i + k * direction) % n + n) % n;
        const Path& p = navigationOrder[static_cast<size_t>(e)];
        const kq::ParameterDescription* d = findEngineDescription(kq::pathText(p));
        if (!d) continue;
        bool belongs;
        // "any" means lfoable, learnable or lockable. Any other category name is read as a boolean
        // flag on the description.
        if (anyCategory)
            belongs = flagOf(*d, "lfoable") || flagOf(*d, "learnable") || isLockableParam(*d);
        else if (lockable)
            belongs = isLockableParam(*d);
        else
            belongs = d->boolAt(Path(category), false);
        if (!belongs) continue;
        // A matching parameter is skipped unless some popup-triggering widget shows it.
        const auto [exact, knowing] = findParamWidget(p);
        if (exact || knowing) return p;
    }
    return Path();
}

std::pair<Widget*, Widget*> ParamPopupController::findParamWidget(const Path& param) const
{
    Widget* exact = nullptr;
    Widget* knowing = nullptr;
    if (!appView) return {exact, knowing};
    // Only widgets with "trigger_popup" count. The first exact match ends the search, and the
    // first widget that knows the parameter is kept as a fallback.
    appView->widgets.forEachChild(
        [&](Widget& w)
        {
            if (exact || !w.boolAt(Path("trigger_popup"), false)) return;
            if (w.getParamPath() == param)
                exact = &w;
            else if (!knowing && w.knowsParam(param))
                knowing = &w;
        });
    return {exact, knowing};
}

const kq::ParameterDescription* ParamPopupController::findEngineDescription(const Text& name) const
{
    // Returns the first description whose "name" is text equal to the name, found by a linear
    // scan.
    if (!engineParams || name.lengthInBytes() == 0) return nullptr;
    const Path nameKey("name");
    for (auto it = engineParams->descriptions.begin(); it != engineParams->descriptions.end(); ++it)
    {
        const kq::ParameterDescription* d = it->get();
        if (!d) continue;
        const Value& v = d->valueAt(nameKey);
        if (v.getType() == Value::kText && v.getTextValue() == name) return d;
    }
    return nullptr;
}

bool ParamPopupController::movePopup(int direction, Symbol category)
{
    if (popupPath.empty() || navigationOrder.empty()) return false;
    Widget* popup = currentPopup();
    if (!popup) return false;
    const Text state = stateOf(popup);
    // Moves start only from "open" or "moving".
    if (!stateIs(state, "open") && !stateIs(state, "moving")) return false;

    // While a move is under way, the next move starts from the pending move target.
    const Path& current = moveTarget.empty() ? modalParam : moveTarget;
    const Path next = findNeighbourParam(current, direction, category);
    if (next.empty()) return false;
    const auto [exact, knowing] = findParamWidget(next);
    Widget* w = exact ? exact : knowing;
    if (!w) return false;

    // The side comes from the widget's "float_side", or "bottom". The colour comes from its
    // "indicator", or a light grey.
    const Rect tb = w->getBounds(next);
    const Value& sideValue = w->valueAt(Path("float_side"));
    const Symbol side =
        sideValue.getType() == Value::kText ? Symbol(sideValue.getTextValue()) : Symbol("bottom");
    Value colour =
        w->has(Path("indicator")) ? w->valueAt(Path("indicator")) : Value({0.8f, 0.8f, 0.8f, 1.f});
    const Rect content =
        kq::placeRectOnSide(Rect::fromValue(popup->valueAt(Path("content_size"))),
                            kq::grow(tb, kTargetGrowth), placementBounds(), kSideMargin, side);

    // modalParam stays unchanged until onPopupMoved commits the move.
    popupTargetBounds = tb.toValue();
    moveTarget = next;
    moveCategory = category;
    moveIndicatorColor = std::move(colour);

    sendToPopup(popup, Path("set_prop/move_target_bounds"), tb.toValue());
    sendToPopup(popup, Path("set_prop/move_content_bounds"), content.toValue());
    sendToPopup(popup, Path("set_prop/move_float_side"), Value(side.getText()));
    sendToPopup(popup, Path("set_prop/state"), Value("moving"));
    return true;
}

// ---- reports and user actions ----

Symbol ParamPopupController::onPopupMoved()
{
    // With no move pending, the empty symbol is returned.
    if (moveTarget.empty()) return Symbol();
    // The move fields are cleared even if the popup is gone below.
    const Path target = std::exchange(moveTarget, Path());
    const Symbol category = std::exchange(moveCategory, Symbol());
    Value colour = std::exchange(moveIndicatorColor, Value());

    Widget* popup = currentPopup();
    if (popupPath.empty() || !popup) return Symbol();
    modalParam = target;
    requestedParam = target;
    sendToPopup(popup, Path("set_prop/indicator_color"), std::move(colour));
    sendToPopup(popup, Path("set_prop/target"), Value(kq::pathText(target)));
    bindModalWidgets();
    sendToPopup(popup, Path("do/update_paths"), Value());
    updateMoveButtons();
    // Returns the category of the finished move.
    return category;
}

void ParamPopupController::onPopupClosed()
{
    Widget* popup = currentPopup();
    // A stale report (the popup is not closed) must not open the queued request early.
    if (!popupPath.empty() && popup && !stateIs(stateOf(popup), "closed")) return;

    forgetPopup();
    // "do/stop_learn" goes to the "controller" actor on each close that is accepted.
    kq::sendMessageToActor(Path("controller"), Message(Path("do/stop_learn")));

    // A queued request opens only after the previous popup is fully forgotten.
    if (!queued.popupPath.empty())
    {
        PopupControllerState next = std::move(queued);
        openRequest(std::move(next));
    }
}

void ParamPopupController::closeOnOutsideClick(const kq::GUIEvent& event)
{
    if (event.type != Symbol::hashOnly("down")) return;
    // Cleared on every press, so the block set below affects only the request from this same
    // press.
    closedTargetBounds = Value();
    Widget* popup = currentPopup();
    if (popupPath.empty() || !popup || !stateIs(stateOf(popup), "open")) return;
    const Rect c = Rect::fromValue(popup->valueAt(Path("content_bounds")));
    const float x = event.position.x(), y = event.position.y();
    // The content box is half-open, so its right and bottom edges count as outside.
    const bool inside = x >= c.x() && x < c.right() && y >= c.y() && y < c.bottom();
    if (inside) return;
    sendToPopup(popup, Path("set_prop/state"), Value("closing"));
    // Remembered so the target widget's own request from this click does not reopen the popup.
    closedTargetBounds = popupTargetBounds;
}

void ParamPopupController::cancelRequest()
{
    Widget* popup = currentPopup();
    // Only a popup still in "pre_open" is cancelled; other states are left alone.
    if (!popupPath.empty() && popup && stateIs(stateOf(popup), "pre_open"))
        sendToPopup(popup, Path("set_prop/state"), Value("cancel"));
    dropDelayedRequest();
}

void ParamPopupController::dropDelayedRequest()
{
    // Only a request that is not open-now is dropped.
    if (!queued.popupPath.empty() && !queued.openNow) queued.clear();
}

// ---- helpers ----

void ParamPopupController::forgetPopup()
{
    // Leaves queued alone, so a waiting request can still open after this.
    popupPath = Path();
    modalParam = Path();
    requestedParam = Path();
    moveTarget = Path();
    moveCategory = Symbol();
    moveIndicatorColor = Value();
    if (appView) appView->clearModalParamIndex();
}

Widget* ParamPopupController::currentPopup() const
{
    return popupPath.empty() ? nullptr : widgetAt(popupPath);
}

Widget* ParamPopupController::widgetAt(const Path& path) const
{
    return appView && !path.empty() ? appView->widgets.widgetAt(path) : nullptr;
}

void ParamPopupController::sendToPopup(Widget* popup, const Path& address, Value value) const
{
    // No reply list, so anything the popup answers is discarded.
    popup->handleMessage(Message(address, std::move(value)), nullptr);
}

Rect ParamPopupController::placementBounds() const
{
    // The view rectangle inset by kBoundsInset, the area popups are placed in.
    return kq::shrink(Rect(0.f, 0.f, viewSize.x(), viewSize.y()), kBoundsInset);
}
