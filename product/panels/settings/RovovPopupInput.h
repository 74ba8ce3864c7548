#pragma once

// The input section's settings popup ("input_popup"): one page with four
// choosers in a 2 x 2 grid for how note input is read: the protocol, the MPE
// pitch-bend range, following an MTS-ESP tuning master and the units of
// pitch bend. It has no commands of its own.
// [main-thread] every operation.

#include <initializer_list>
#include <vector>

#include "product/panels/settings/SettingsPopupFrame.h"

namespace kq
{

class RovovPopupInput : public ::SettingsPopupFrame
{
public:
    // "content_size" is always 2.25 x 2.25, whatever the list holds.
    RovovPopupInput(WidgetTree* node, std::initializer_list<NamedValue> properties = {});
    RovovPopupInput(WidgetTree* node, const std::vector<NamedValue>& properties);

protected:
    void layoutRows(float w, float h) override;
    bool handleCommand(const Message&, MessageList*) override { return false; }
};

} // namespace kq
