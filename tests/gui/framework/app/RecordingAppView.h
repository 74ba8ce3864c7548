#pragma once

// An app view and a widget that log what reaches them, for the app view tests.

#include <string>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "gui/framework/app/AppView.h"

namespace kq::test
{

inline std::string addressText(const Path& p)
{
    const Text t = pathText(p);
    return std::string(t.getText(), t.lengthInBytes());
}

// Logs every step as text: "event <type>", "msg <address>", "key <command>",
// "size <w>x<h>", "full".
class RecordingAppView : public AppView
{
public:
    void createResources(NVGcontext*) override {}
    void clearResources() override { resources.clearStores(); }
    void resizeWidgets(DrawContext) override { ++resizes; }
    void preFilterEvent(GUIEvent event) override
    {
        log.push_back("event " + addressText(Path(event.type)));
        events.push_back(event);
    }
    void requestSize(Vec2 size) override
    {
        log.push_back("size " + std::to_string(int(size.x())) + "x" + std::to_string(int(size.y())));
    }
    void onQueueFull() override { ++queueFull; }
    void handleWidgetMessage(Message message) override
    {
        log.push_back("msg " + addressText(message.address));
        messages.push_back(message);
        AppView::handleWidgetMessage(std::move(message));
    }
    int handleKeyCommand(Symbol command) override
    {
        log.push_back("key " + addressText(Path(command)));
        return refuseKeys ? 1 : 0;
    }

    std::vector<std::string> log;
    std::vector<GUIEvent> events;    // as preFilterEvent saw them
    std::vector<Message> messages;   // as handleWidgetMessage got them
    int queueFull{0};
    int resizes{0};
    bool refuseKeys{false};
};

// Records the messages and signals it receives; answers pointer events with
// the messages in `answers` and its handleMessage with `replies`.
class RecordingWidget : public Widget
{
public:
    using Widget::Widget;
    void handleMessage(Message message, MessageList* r) override
    {
        received.push_back(message);
        if (r)
            for (const Message& m : replies)
                r->push_back(m);
        Widget::handleMessage(std::move(message), nullptr);
    }
    MessageList processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext) override
    {
        events.push_back(event);
        return answers;
    }
    MessageList animate(int milliseconds, DrawContext) override
    {
        animated.push_back(milliseconds);
        return animateAnswers;
    }
    void processSignal(Value value, Symbol name) override
    {
        signals.push_back(value.getFloatVector());
        signalNames.push_back(name);
    }

    std::vector<Message> received;
    std::vector<GUIEvent> events;
    std::vector<int> animated;
    std::vector<std::vector<float>> signals;
    std::vector<Symbol> signalNames;
    MessageList answers;
    MessageList animateAnswers;
    MessageList replies;
};

} // namespace kq::test
