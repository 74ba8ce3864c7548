#pragma once

// The output section's settings popup ("output_popup"): one page with the
// voice position pattern (a chooser) and its scale (a dial), side by side.
// The dial always takes the popup theme's colours: its track is the theme's
// "mark" at 30 % of its alpha, its indicator the theme's "ink" (or "mark"
// when the theme has no "ink"). It has no commands of its own.
// [main-thread] every operation.

#include <initializer_list>
#include <vector>

#include "product/panels/settings/SettingsPopupFrame.h"

namespace kq
{

class RovovPopupOutput : public ::SettingsPopupFrame
{
public:
    // "content_size" is always 2 x 2, whatever the list holds.
    RovovPopupOutput(WidgetTree* node, std::initializer_list<NamedValue> properties = {});
    RovovPopupOutput(WidgetTree* node, const std::vector<NamedValue>& properties);

protected:
    void layoutRows(float w, float h) override;
    bool handleCommand(const Message&, MessageList*) override { return false; }
    // Gives the dial the theme's colours before the popup draws.
    void themeForDrawing(const PropertyTree& theme) override;
};

} // namespace kq
