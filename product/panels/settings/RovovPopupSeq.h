#pragma once

// The sequencer's command popup ("seq_popup"): one page with six icon buttons
// that fill the sixteen step values with a shape or rework them (square,
// sine, saw, x2, div2, random) and three text buttons (normalize, invert,
// clear all LFOs), on a 3 x 5 grid with lines between the cells. A close
// button and no back button. The popup changes nothing itself: it passes
// "do/seq_fill/<name>" and "do/seq_clear_lfos" up to the main view and
// flashes the button that sent them, and stays open.
// [main-thread] every operation.

#include <initializer_list>
#include <vector>

#include "product/panels/settings/SettingsPopupFrame.h"

namespace kq
{

class RovovPopupSeq : public ::SettingsPopupFrame
{
public:
    // A button's place on the grid, in cells.
    struct Cell
    {
        const char* name; // below "menu/home"
        int column, row, columns, rows;
    };
    static constexpr int kColumns = 3;
    static constexpr int kRows = 5;

    // "content_size" is always 2.25 x 2.25, whatever the list holds.
    RovovPopupSeq(WidgetTree* node, std::initializer_list<NamedValue> properties = {});
    RovovPopupSeq(WidgetTree* node, const std::vector<NamedValue>& properties);

protected:
    void layoutRows(float w, float h) override;
    // "do/seq_fill/<name>" and "do/seq_clear_lfos": a copy goes up, then the
    // button that sent it flashes.
    bool handleCommand(const Message& command, MessageList* replies) override;
};

} // namespace kq
