/*
 * Maps popup states to and from their registered name symbols through one static table. The table
 * ends with kOther paired with the null symbol. Both lookups scan it in order.
 */
#include "gui/popups/lifecycle/PopupState.h"

namespace kq
{

namespace
{
struct StateName
{
    PopupState state;
    Symbol symbol;
};

const StateName* stateNames()
{
    // Registered once, so that the symbols' texts can be stored as "state".
    static const StateName names[] = {
        {PopupState::kClosed, Symbol("closed")},   {PopupState::kPreOpen, Symbol("pre_open")},
        {PopupState::kOpening, Symbol("opening")}, {PopupState::kOpen, Symbol("open")},
        {PopupState::kMoving, Symbol("moving")},   {PopupState::kClosing, Symbol("closing")},
        {PopupState::kCancel, Symbol("cancel")},   {PopupState::kOther, Symbol()},
    };
    return names;
}
} // namespace

PopupState popupStateFromSymbol(Symbol name)
{
    const StateName* names = stateNames();
    // The kOther row is the sentinel, so a symbol matching none of the seven names stops there and
    // yields kOther.
    for (int i = 0; names[i].state != PopupState::kOther; ++i)
        if (names[i].symbol == name) return names[i].state;
    return PopupState::kOther;
}

Symbol popupStateSymbol(PopupState state)
{
    const StateName* names = stateNames();
    // No bound is needed: every enumerator has a row, and kOther returns the sentinel's null
    // symbol.
    for (int i = 0;; ++i)
        if (names[i].state == state) return names[i].symbol;
}

} // namespace kq
