#pragma once

// Restoring NanoVG's drawing state on every way out of a draw operation:
//     nvgSave(vg);
//     RestoreDrawingState restore(vg);
// [main-thread]

struct NVGcontext;

namespace kq
{

// nvgRestore; nothing without a context.
void restoreDrawingState(NVGcontext* vg);

// Calls restoreDrawingState when it goes out of scope.
class RestoreDrawingState
{
public:
    explicit RestoreDrawingState(NVGcontext* vg) : mContext(vg) {}
    RestoreDrawingState(const RestoreDrawingState&) = delete;
    RestoreDrawingState& operator=(const RestoreDrawingState&) = delete;
    ~RestoreDrawingState() { restoreDrawingState(mContext); }

private:
    NVGcontext* mContext;
};

} // namespace kq
