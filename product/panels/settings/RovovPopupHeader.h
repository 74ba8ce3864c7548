#pragma once

// The header's settings popup ("header_popup"): a home page with two buttons
// that lead to "menu/gui" (dial numbers, dial scroll direction, animations,
// theme, and "save as defaults") and "menu/system" (voice nap, beside dots
// that show the awake voices from the published signal "voice_awake").
// The choosers change engine parameters; "do/save_gui_defaults" goes up to
// the main view and flashes its button.
// [main-thread] every operation.

#include <initializer_list>
#include <vector>

#include "product/panels/settings/SettingsPopupFrame.h"

namespace kq
{

class RovovPopupHeader : public ::SettingsPopupFrame
{
public:
    RovovPopupHeader(WidgetTree* node, std::initializer_list<NamedValue> properties = {});
    RovovPopupHeader(WidgetTree* node, const std::vector<NamedValue>& properties);

protected:
    void layoutRows(float w, float h) override;
    // "do/gui" and "do/system" go one page down; "do/save_gui_defaults" goes
    // up and flashes its button.
    bool handleCommand(const Message& command, MessageList* replies) override;

private:
    void build();
};

} // namespace kq
