#pragma once

#include <initializer_list>
#include <vector>

#include "gui/framework/widgets/Widget.h"

// An output jack of the patch cords for a trigger destination: a small filled
// triangle. It takes no pointer input, so events pass on to the widgets
// beneath it.
//
// Properties: "bounds", "patcher_out" (text "patcher" followed by the jack
// number), "points_up" (0: the triangle hangs from the top edge; 1: it stands
// on the bottom edge), "hilight" (int) and "hilight_color" (written by the
// patcher; default mid grey), "enabled" and "opacity" (1 each). The triangle
// is "hilight_color" at full alpha while hilighted, otherwise the theme colour
// "mark" faded by "opacity" and by a quarter more when disabled. [main-thread]
class TrigInput : public kq::Widget
{
public:
    TrigInput(std::initializer_list<kq::NamedValue> properties = {});
    explicit TrigInput(const std::vector<kq::NamedValue>& properties);
    ~TrigInput() override;

    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }
};
