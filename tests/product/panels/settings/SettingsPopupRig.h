#pragma once

// A settings popup of class P in a small widget tree, as the main view builds
// it ("bounds" empty, hidden, "z" -2), with the controller's steps (place,
// open, close), 16 ms animate frames, pointer presses on its widgets and
// readers of its widgets (the popup rig of tests/support). Header only.

#include <string>

#include <gtest/gtest.h>

#include "gui/popups/lifecycle/PopupLifeCycle.h"
#include "tests/support/PopupRig.h"

namespace kq::test
{

template <class P> class SettingsPopupRig : public PopupRig<P>
{
public:
    static constexpr float kUnit = 80.f;

    explicit SettingsPopupRig(const char* name)
        : PopupRig<P>(name,
                      {{"bounds", rectValue(Rect(0, 0, 0, 0))},
                       {"visible", 0},
                       {"z", -2},
                       {"content_size", Value({0.f, 0.f, 3.f, 2.f})}},
                      kUnit, Vec2(800.f, 560.f))
    {
    }

    // The content box where the controller would put it for this size.
    Rect contentFor(float w, float h) const { return Rect(4.f, 1.f, w, h); }
    Rect contentSize() const { return Rect::fromValue(this->popup->valueAt(Path("content_size"))); }

    // The whole address ("do/close"); the replies.
    MessageList command(const char* address)
    {
        MessageList replies;
        this->popup->handleMessage(Message(Path(address)), &replies);
        return replies;
    }

    // As the controller opens it: target, content box, "pre_open", "opening";
    // then frames until it is open.
    void open()
    {
        const Rect size = contentSize();
        content = contentFor(size.width(), size.height());
        this->set("target_bounds", rectValue(Rect(1.f, 5.f, 0.5f, 0.5f)));
        this->set("content_bounds", rectValue(content));
        this->set("state", Value("pre_open"));
        this->set("state", Value("opening"));
        this->frames(17);
        ASSERT_EQ(this->state(), "open");
    }

    MessageList event(const char* type, Vec2 position) { return this->send(type, position); }
    // A press and release at the centre of the widget (a page's widgets sit
    // at the page's corner, which rests at the panel's corner); what the
    // popup answers to both, the "ack"s left out.
    MessageList press(const char* path, Vec2 offset = Vec2(0.f, 0.f))
    {
        const Rect b = this->bounds(path);
        const Vec2 p(content.x() + b.center().x() + offset.x(), content.y() + b.center().y() + offset.y());
        MessageList out;
        for (const char* type : {"down", "up"})
            for (Message& m : event(type, p))
                if (m.address != Path("ack")) out.push_back(std::move(m));
        return out;
    }

    Rect content;
};

} // namespace kq::test
