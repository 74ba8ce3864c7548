/*
 * Decides, in a fixed order of checks, which pointer events a popup takes and where they go. State
 * checks come first; in "open" the event is moved into content-box coordinates and passed to the
 * popup's children, the resulting messages may get "*" rewritten, and each is then handled by the
 * popup, whose replies are returned.
 */
#include "gui/popups/lifecycle/PopupEventRouting.h"

#include <utility>

#include "gui/framework/widgets/View.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"

namespace kq
{

namespace
{
MessageList ack()
{
    MessageList list;
    list.push_back(Message(Path("ack")));
    return list;
}
} // namespace

bool popupBoxContains(const Rect& box, Vec2 p)
{
    return p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom();
}

MessageList routePopupEvent(View& popup, PopupLifeCycle& life, const GUICoordinates& coordinates,
                            GUIEvent event, const DrawContext& context)
{
    static const Symbol down("down");
    static const Symbol scroll("scroll");
    const PopupState state = life.state();
    const bool inside = popupBoxContains(life.contentRect, event.position);

    // Checked before the outside-"down" test, so a moving popup takes even a down outside its box.
    if (state == PopupState::kMoving && life.config().movingTakesEvents) return ack();
    if (event.type == down && !inside) return {};
    if (state == PopupState::kOpening || state == PopupState::kClosing) return ack();
    if (state != PopupState::kOpen) return {};

    MessageList list;
    if (inside || popup.getCaptured())
    {
        GUIEvent local = event;
        local.position = Vec2(event.position.x() - life.contentRect.x(),
                              event.position.y() - life.contentRect.y());
        // Calls View's own processGUIEvent, not any override the popup has, so the children
        // receive the event directly.
        list = popup.View::processGUIEvent(coordinates, local, context);
        if (list.empty()) list = ack();
    }
    else if (event.type != scroll)
    {
        list = ack();
    }
    if (life.config().rewritesStarPaths && !list.empty())
    {
        // Rewriting can drop messages, hence the check afterwards.
        PopupLifeCycle::rewriteStarPaths(list, life.targetPath);
        // The event was taken even when nothing of it can be sent.
        if (list.empty()) list = ack();
    }

    MessageList replies;
    for (Message& m : list)
        popup.handleMessage(std::move(m), &replies);
    return replies;
}

} // namespace kq
