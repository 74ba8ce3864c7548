#pragma once

// The seven life-cycle states of a popup, held as the text property "state":
// "closed", "pre_open", "opening", "open", "moving", "closing", "cancel".
// Any other text is a state without entry actions or steps (kOther).
// [thread-safe] (pure functions over registered symbols)

#include "core/text/Symbol.h"

namespace kq
{

enum class PopupState
{
    kClosed,
    kPreOpen,
    kOpening,
    kOpen,
    kMoving,
    kClosing,
    kCancel,
    kOther,
};

// The state named by the symbol; kOther for any other symbol.
PopupState popupStateFromSymbol(Symbol name);
// The registered symbol of a state's name; the null symbol for kOther.
Symbol popupStateSymbol(PopupState state);

} // namespace kq
