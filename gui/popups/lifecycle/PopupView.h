#pragma once

// The view every popup of the editor is: a kq::View that runs the popup life
// cycle (kq::PopupLifeCycle) with its own kq::PopupLifeCycleConfig and reaches
// its own parts through kq::PopupLifeCycleHooks. It takes the messages,
// events, frame steps and drawing that all popups share; a popup adds only
// what is its own: its children and their layout, its commands, the
// parameters and properties it follows, and what it paints besides the frame.
//
// Messages, by the first element of the address:
// - "do": "do/close" enters "closing" and replies "ack"; every other command
//   goes to handleOwnCommand.
// - "set_param": to handleParam, then stored as kq::Widget stores it.
// - "set_prop": the life cycle's shared properties (PopupLifeCycle::
//   handleProperty), then handleOwnProperty; stored as kq::Widget stores it
//   unless the life cycle has stored it ("state" keeps what setState left).
// - anything else, and an empty address: to handleOtherMessage, else a copy
//   goes to the replies.
// A "set_param" or "set_prop" marks the popup dirty.
//
// [main-thread] every operation; no locks.

#include <vector>

#include "core/messages/Message.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "gui/framework/widgets/View.h"
#include "gui/popups/lifecycle/PopupFrame.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"
#include "gui/popups/lifecycle/PopupLifeCycleConfig.h"
#include "gui/popups/lifecycle/PopupLifeCycleHooks.h"

namespace kq
{

class PopupView : public View, protected PopupLifeCycleHooks
{
public:
    // "state" is set to "closed".
    PopupView(WidgetTree* node, const std::vector<NamedValue>& properties,
              const PopupLifeCycleConfig& config);
    ~PopupView() override;

    void handleMessage(Message message, MessageList* replies) override;
    // By state (routePopupEvent); the children's messages come back through
    // handleMessage.
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    // The life cycle's frame step.
    MessageList animate(int milliseconds, DrawContext context) override;
    void resize(DrawContext) override {}
    // The popup's copy of the theme becomes the drawing properties of the
    // popup and its children; nothing more while "closed". Otherwise
    // prepareDrawing, and with a NanoVG context the shared frame
    // (drawPopupFrame) with the children in the content box, then
    // drawOverFrame.
    void draw(DrawContext context) override;
    // A popup paints no view background.
    void drawBackground(DrawContext, Rect) override {}

    PopupLifeCycle& lifeCycle() { return life; }
    const PopupLifeCycle& lifeCycle() const { return life; }

protected:
    // The popup's own commands: every "do" but "do/close" (what is the
    // command's name, the second element).
    virtual void handleOwnCommand(Symbol what, const Message& message, MessageList* replies);
    // A "set_param" message, before it is stored; the base does nothing.
    virtual void handleParam(const Message& message, MessageList* replies);
    // A "set_prop" message after the life cycle's shared properties (key is
    // the property's name); the base does nothing.
    virtual void handleOwnProperty(Symbol key, const Message& message);
    // A message of another verb; false (the base) copies it to the replies.
    virtual bool handleOtherMessage(const Message& message, MessageList* replies);
    // Before the frame is drawn, with the popup's copy of the theme and the
    // colours read from it; the base does nothing.
    virtual void prepareDrawing(const PropertyTree& theme, PopupColours& colours);
    // After the frame; the base does nothing.
    virtual void drawOverFrame(const DrawContext& context, const PopupColours& colours);

    // Appends the one-element reply when there is a reply list.
    static void reply(MessageList* replies, const char* word);
    // Sets the "bounds" of the child at the path and marks it dirty.
    void place(const Path& path, const Rect& r);

    PopupLifeCycle life;

private:
    PopupThemeCache themeCache;
};

} // namespace kq
