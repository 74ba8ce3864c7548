/*
 * Draws an undo history control: an undo arrow in the top quarter, a redo arrow in the bottom
 * quarter, and between them a strip with one glyph per history state (a star for flagged states, a
 * dot otherwise), full ink before the cursor and dimmed after it. Messages under "do/" set the
 * counts and queue history events, which animate plays one at a time as cursor glides and glyph
 * grow-ins. Clicks and wheel turns move the scroller's index, and sendGestures sends one undo or
 * redo gesture per step of difference from sentIndex. When nothing is pending, the cursor drifts
 * back to the engine's undo count.
 */
#include "gui/widgets/lists/UndoWidget.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"

using namespace kq;

namespace
{

const Path kEnabled("enabled");
const Path kOpacity("opacity");
const Path kStrokeWidth("stroke_width");
const Path kFeatureScale("feature_scale");
const Path kInkLight("ink_light");
const Path kInk("ink");
const Path kMark("mark");

const Path kRequestHistory("do/request_history");
const Path kUndoGesture("do/undo_gesture");
const Path kRedoGesture("do/redo_gesture");
const Path kAck("ack");

// Counts arrive as floats; anything negative, huge or not a number is taken
// as 0 or the largest plausible count rather than trusted.
int countFrom(float f)
{
    // Caps counts at 2^20. NaN fails the test below, so it counts as 0. For example, 2.6 gives 3
    // and -1 gives 0.
    constexpr float kMaxCount = 1 << 20;
    if (!(f > 0.f)) return 0;
    return static_cast<int>(std::lround(std::min(f, kMaxCount)));
}

// e(t) = 1 - (1 - t)^3: the cubic ease-out of every glide and the grow-in.
float easeOut(float t)
{
    const float u = 1.f - t;
    return 1.f - u * u * u;
}

// f(t) = 6t^5 - 15t^4 + 10t^3: smoothstep of the cursor between two states.
float smootherStep(float t)
{
    return t * t * t * (t * (t * 6.f - 15.f) + 10.f);
}

// Left and top edges inclusive, right and bottom exclusive.
bool contains(const Rect& r, Vec2 p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

Rect scaled(const Rect& r, float s)
{
    return Rect(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

NVGcolor withAlpha(NVGcolor c, float factor)
{
    c.a *= factor;
    return c;
}

} // namespace

UndoWidget::UndoWidget(std::initializer_list<NamedValue> properties) : Widget(properties)
{
    init();
}

UndoWidget::UndoWidget(const std::vector<NamedValue>& properties) : Widget(properties)
{
    init();
}

void UndoWidget::init()
{
    // The scroller moves in whole steps over the states 0..stateCount and does not wrap, so its
    // index stands for an undo count.
    scroller.wrap = false;
    scroller.stepMode = true;
    scroller.index = 0;
    scroller.position = 0.f;
}

bool UndoWidget::isScrolling() const
{
    // A pending release countdown still counts as scrolling. That keeps engine replies from
    // driving the cursor until the scroller has fully settled.
    return scroller.kinetics.state != "inactive"_sym || scroller.releaseCountdown >= 0;
}

// The running animation moves the cursor (a glide), rather than only growing a glyph.
bool UndoWidget::animatesCursor() const
{
    // A push with animKind 1 only grows its glyph and leaves the position where startNextEvent put
    // it.
    return animKind == 2 || animEventKind == HistoryEvent::kUndoReply ||
           animEventKind == HistoryEvent::kRedoReply;
}

void UndoWidget::setCounts(float undo, float redo)
{
    undoCount = countFrom(undo);
    redoCount = countFrom(redo);
}

void UndoWidget::queueEvent(int kind, bool flag)
{
    // Keeps stateCount() as it is at queue time. A later push uses it as the number of states to
    // keep.
    events.push_back(HistoryEvent{kind, flag, stateCount()});
}

void UndoWidget::removeReplyEvents()
{
    // Reply glides are dropped while the wheel moves the cursor, because the scroller's own
    // position already shows those steps.
    std::erase_if(events, [](const HistoryEvent& e)
                  { return e.kind == HistoryEvent::kUndoReply || e.kind == HistoryEvent::kRedoReply; });
}

void UndoWidget::resetCursor()
{
    // Used when a push arrives: any scroll in progress and any outstanding gesture bookkeeping are
    // dropped, and the cursor index jumps to the new undo count.
    scroller.stop();
    pendingGestures = 0;
    pendingTime = 0;
    ignoreReplies = 0;
    sentIndex = undoCount;
    scroller.index = undoCount;
}

void UndoWidget::handleMessage(Message message, MessageList* replies)
{
    if (message.address.empty()) return;
    if (message.address.first() != "do"_sym || message.address.size() < 2)
    {
        Widget::handleMessage(std::move(message), replies);
        return;
    }
    const Symbol name = message.address[1];
    const float* f = message.value.getFloatArrayPtr();
    const size_t n = f ? message.value.getFloatArraySize() : 0;

    // A full snapshot: the undo count, the redo count, then one flag per state (above 0.5 means
    // set). It replaces all queued animation and snaps the cursor without a glide.
    if (name == "history_state"_sym)
    {
        if (n < 2) return;
        setCounts(f[0], f[1]);
        events.clear();
        animKind = 0;
        animClock = 0;
        reRequested = false;
        scroller.stop();
        pendingGestures = 0;
        pendingTime = 0;
        ignoreReplies = 0;
        sentIndex = undoCount;
        scroller.index = undoCount;
        // The number of marks comes from the message, not from the counts. animate compares the
        // two and asks again once if they differ.
        marks.assign(n - 2, false);
        for (size_t i = 2; i < n; ++i)
            marks[i - 2] = f[i] > 0.5f;
        // No glyphs have been dropped in the new snapshot, so the zigzag starts from index 0
        // again.
        droppedCount = 0;
        scroller.position = static_cast<float>(undoCount);
        dirty = true;
    }
    else if (name == "history_push"_sym)
    {
        // Carries the new state's flag, then the undo and redo counts.
        if (n < 3) return;
        setCounts(f[1], f[2]);
        queueEvent(HistoryEvent::kPush, f[0] > 0.5f);
        resetCursor();
        dirty = true;
    }
    else if (name == "history_mark"_sym)
    {
        // The counts are optional here. The mark itself lands on the glyph just before the cursor
        // when the event is played.
        if (n >= 2) setCounts(f[0], f[1]);
        queueEvent(HistoryEvent::kMark, true);
        dirty = true;
    }
    else if (name == "history_pop"_sym || name == "history_redo"_sym)
    {
        const bool redo = name == "history_redo"_sym;
        const size_t first = redo ? 1 : 0; // a redo reply leads with a flag this widget ignores
        if (n < first + 2) return;
        setCounts(f[first], f[first + 1]);
        // Every reply pays off one outstanding gesture, and resets the timeout clock that animate
        // runs.
        if (pendingGestures > 0) --pendingGestures;
        pendingTime = 0;
        // Replies to gestures sent by sendGestures (wheel steps) are skipped, since the scroller
        // already moved the cursor for them. stepGesture does not add to ignoreReplies, so a
        // button press animates its reply.
        if (ignoreReplies < 1)
        {
            queueEvent(redo ? HistoryEvent::kRedoReply : HistoryEvent::kUndoReply, false);
            dirty = true;
        }
        else
        {
            --ignoreReplies;
        }
    }
}

void UndoWidget::sendGestures(MessageList& out)
{
    // Sends one gesture per step. For example, sentIndex 5 and index 2 send three undo gestures
    // and expect three replies.
    const int d = scroller.index - sentIndex;
    if (d == 0) return;
    const int steps = std::abs(d);
    for (int i = 0; i < steps; ++i)
        out.push_back(Message(d < 0 ? kUndoGesture : kRedoGesture));
    sentIndex = scroller.index;
    pendingGestures += steps;
    ignoreReplies += steps;
}

void UndoWidget::stepGesture(MessageList& out, int direction)
{
    // Pending wheel steps are flushed first, so the click's target starts from what the engine has
    // actually been told.
    sendGestures(out);
    scroller.stop();
    const int target = sentIndex + direction;
    // At either end, nothing is sent and the scroller stays stopped.
    if (target < 0 || target > stateCount()) return;
    out.push_back(Message(direction < 0 ? kUndoGesture : kRedoGesture));
    sentIndex = target;
    ++pendingGestures;
    scroller.index = target;
}

float UndoWidget::windowStart(float v, int n)
{
    const float count = static_cast<float>(n);
    if (v < 0.f) return v;
    if (v <= count) return std::max(v - kSlots, 0.f);
    return std::max(count - kSlots, 0.f) + (v - count);
}

void UndoWidget::startNextEvent()
{
    const HistoryEvent e = events.front();
    const int queued = static_cast<int>(events.size());
    events.pop_front();
    dirty = true;
    animEventKind = e.kind;
    // A backlog shortens each phase. For example, with four events queued (this one included) each
    // phase lasts a quarter of kPhaseMs, but never less than kMinPhaseMs.
    animDuration = std::max(kMinPhaseMs, kPhaseMs / queued);
    // The cursor's nearest whole state is where undo and redo glide from. Position p means glyphs
    // 0..p-1 are drawn as done.
    int i = static_cast<int>(std::lround(scroller.position));
    int n = static_cast<int>(marks.size());
    switch (e.kind)
    {
    case HistoryEvent::kUndoReply:
        // An undo reply with the cursor already at 0, or a redo reply at the end, animates
        // nothing.
        if (i < 1)
        {
            animKind = 0;
            break;
        }
        animFrom = scroller.position;
        animTo = static_cast<float>(i - 1);
        animKind = 1;
        break;
    case HistoryEvent::kRedoReply:
        if (i >= n)
        {
            animKind = 0;
            break;
        }
        animFrom = scroller.position;
        animTo = static_cast<float>(i + 1);
        animKind = 1;
        break;
    case HistoryEvent::kMark:
        // Sets the flag on glyph i-1, the state the cursor currently stands after. Out of range,
        // only the event is consumed.
        if (i - 1 >= 0 && i - 1 < n) marks[static_cast<size_t>(i - 1)] = true;
        animKind = 0;
        break;
    default: // push
    {
        i = std::max(i, 0);
        // A push discards the states after the cursor, just as the engine drops its redo states.
        if (i < n) marks.resize(static_cast<size_t>(i)); // the redo states are gone
        marks.push_back(e.flag);
        // The engine keeps only its newest states: the oldest glyphs leave on the left.
        const size_t keep = static_cast<size_t>(std::max(e.total, 1));
        while (marks.size() > keep)
        {
            marks.erase(marks.begin());
            ++droppedCount;
            scroller.position -= 1.f;
        }
        n = static_cast<int>(marks.size());
        animIndex = n - 1;
        animFrom = scroller.position;
        animTo = static_cast<float>(n);
        // If the new end is off the right of the strip, the cursor glides there first (kind 2).
        // Otherwise it snaps there and only the grow-in plays.
        if (windowStart(scroller.position, n) + 0.01f < windowStart(animTo, n))
        {
            animKind = 2; // the strip glides to the end before the glyph grows in
        }
        else
        {
            scroller.position = animTo;
            animKind = 1;
        }
        break;
    }
    }
}

void UndoWidget::runAnimation(int milliseconds)
{
    animClock += milliseconds;
    dirty = true;
    // Up to 64 phases may finish in one call, so a long frame catches up on the queue. Leftover
    // time carries into the next phase.
    for (int step = 0; step < 64; ++step)
    {
        if (animKind == 0)
        {
            if (events.empty())
            {
                animClock = 0;
                break;
            }
            startNextEvent();
            continue;
        }
        if (animClock < animDuration) break;
        animClock -= animDuration;
        // A finished glide lands exactly on its target, and a push glide (2) is followed by its
        // grow-in (1).
        if (animatesCursor()) scroller.position = animTo;
        animKind = animKind == 2 ? 1 : 0;
    }
    if (animKind != 0 && animatesCursor())
    {
        const float t = std::clamp(static_cast<float>(animClock) / static_cast<float>(animDuration),
                                   0.f, 1.f);
        // Eases the glide with easeOut. For example, halfway through the phase (t = 0.5) the
        // cursor has covered 87.5% of the way.
        scroller.position = animFrom + (animTo - animFrom) * easeOut(t);
    }
}

MessageList UndoWidget::animate(int milliseconds, DrawContext)
{
    MessageList out;
    // History is requested once, on the first frame. After that the engine's messages keep the
    // widget current.
    if (!requested)
    {
        requested = true;
        out.push_back(Message(kRequestHistory));
    }

    const KineticScroller::UpdateResult r = scroller.update(milliseconds, stateCount());
    if (r.steps != 0 || r.stopped) sendGestures(out);
    if (r.changed) dirty = true;

    if (pendingGestures > 0)
    {
        pendingTime += milliseconds;
        // If replies stop coming, the outstanding gestures are forgotten after kReplyTimeoutMs, so
        // the cursor can fall back to the undo count.
        if (pendingTime > kReplyTimeoutMs)
        {
            pendingGestures = 0;
            pendingTime = 0;
            ignoreReplies = 0;
        }
    }

    const bool scrolling = isScrolling();
    if (scrolling) removeReplyEvents();

    if (animKind == 0 && events.empty())
    {
        animClock = 0;
        if (!scrolling && pendingGestures == 0)
        {
            sentIndex = undoCount;
            scroller.index = undoCount;
            const float target = static_cast<float>(undoCount);
            // The idle drift moves at most one state per kPhaseMs. For example, a 16 ms frame with
            // kPhaseMs of 160 moves 0.1 state.
            const float maxStep = static_cast<float>(milliseconds) / kPhaseMs;
            const float p = scroller.position;
            const float next = std::abs(target - p) <= maxStep ? target
                                                               : p + std::copysign(maxStep, target - p);
            if (next != p)
            {
                scroller.position = next;
                dirty = true;
            }
        }
        // A mismatch between the glyphs and the state count asks for a fresh snapshot only once,
        // until history_state clears reRequested.
        if (marks.size() != static_cast<size_t>(stateCount()) && !reRequested)
        {
            reRequested = true;
            out.push_back(Message(kRequestHistory));
        }
    }
    else
    {
        runAnimation(milliseconds);
    }
    return out;
}

MessageList UndoWidget::processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext)
{
    MessageList out;
    if (!boolAt(kEnabled, true)) return out;
    const Rect bounds = getBoundsProperty(*this);
    const Vec2 local(event.position.x() - bounds.x(), event.position.y() - bounds.y());
    // The hit areas are widened by 0.03 grid units, measured in the widget's own coordinates.
    const bool inUndo = contains(grow(undoArea, 0.03f), local);
    const bool inRedo = contains(grow(redoArea, 0.03f), local);
    const bool wasUndo = undoPressed, wasRedo = redoPressed;

    if (event.type == "down"_sym)
    {
        // An arrow can only be armed while its count is above zero.
        undoPressed = inUndo && undoCount > 0;
        redoPressed = inRedo && redoCount > 0;
        if (contains(bounds, event.position)) out.push_back(Message(kAck));
    }
    else if (event.type == "drag"_sym)
    {
        // Dragging off an arrow disarms it for the rest of the press, even if the pointer comes
        // back.
        undoPressed = undoPressed && inUndo;
        redoPressed = redoPressed && inRedo;
    }
    else if (event.type == "up"_sym)
    {
        if (undoPressed && inUndo)
            stepGesture(out, -1);
        else if (redoPressed && inRedo)
            stepGesture(out, +1);
        undoPressed = false;
        redoPressed = false;
    }
    else if (event.type == "scroll"_sym)
    {
        const int count = stateCount();
        if (count > 0)
        {
            // At the start of a scroll, a running cursor glide jumps to its end and reply glides
            // are dropped. If no gestures are pending, the scroller is synced to the undo count
            // before the drag moves it.
            if (!isScrolling())
            {
                removeReplyEvents();
                if (animKind != 0 && animatesCursor())
                {
                    scroller.position = animTo;
                    animKind = animKind == 2 ? 1 : 0;
                    animClock = 0;
                }
                if (pendingGestures == 0)
                {
                    sentIndex = undoCount;
                    scroller.index = undoCount;
                    scroller.position = static_cast<float>(undoCount);
                }
            }
            // Turning the wheel forward (a positive amount) undoes.
            const KineticScroller::DragResult r =
                scroller.drag(event.time, event.delta.y(), -1.f, count);
            if (r.steps != 0) sendGestures(out);
            if (r.changed) dirty = true;
        }
        // Scroll events are always answered, with an ack when no gesture went out.
        if (out.empty()) out.push_back(Message(kAck));
    }
    if (undoPressed != wasUndo || redoPressed != wasRedo) dirty = true;
    return out;
}

void UndoWidget::resize(DrawContext)
{
    const Rect b = getBoundsProperty(*this);
    const float w = b.width(), h = b.height();
    // Splits the bounds into quarters, top to bottom: undo arrow, strip (two quarters), redo
    // arrow.
    undoArea = Rect(0.f, 0.f, w, h / 4.f);
    strip = Rect(0.f, h / 4.f, w, h / 2.f);
    redoArea = Rect(0.f, 3.f * h / 4.f, w, h / 4.f);
}

UndoWidget::Colors UndoWidget::colors(const DrawContext& context) const
{
    NVGcolor main = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    // The ink comes from the theme's "ink_light", then "ink", then "mark". It stays fully
    // transparent when there is no theme.
    if (const PropertyTree* theme = context.drawingProperties)
    {
        if (theme->has(kInkLight))
            main = colorFromValue(theme->valueAt(kInkLight));
        else if (theme->has(kInk))
            main = colorFromValue(theme->valueAt(kInk));
        else
            main = colorFromValue(theme->valueAt(kMark));
    }
    main.a *= floatAt(kOpacity, 1.f);
    if (!boolAt(kEnabled, true)) main.a *= 0.33f;
    // The dim colour, for states past the cursor, is the main ink at a quarter alpha.
    return Colors{main, withAlpha(main, 0.25f)};
}

void UndoWidget::drawArrow(NVGcontext* vg, const Rect& rect, bool pointingLeft, float size,
                           NVGcolor color) const
{
    const float cx = rect.x() + rect.width() * 0.5f;
    // Centres the shaft on a pixel. The head is then nudged to stay at least one pixel inside the
    // top of the undo rect, or the bottom of the redo rect.
    float cy = std::trunc(rect.y() + rect.height() * 0.5f) + 0.5f; // a pixel centre
    // The arrow spans a third of the rect's width, centred.
    const float halfLength = 0.33f * rect.width() * 0.5f;
    // For example, size 2 gives a head half-height of 3 and a shaft half-thickness of 0.5.
    const float g = std::ceil(1.5f * size); // head half-height
    const float o = size * 0.5f - 0.5f;     // shaft half-thickness
    if (pointingLeft)
    {
        if (cy - g < 1.f) cy += 1.f - (cy - g);
    }
    else
    {
        const float limit = rect.bottom() - 1.f;
        if (cy + g > limit) cy -= (cy + g) - limit;
    }
    // Drawn pointing left, mirrored about cx for right.
    const float m = pointingLeft ? 1.f : -1.f;
    const float tip = cx - m * halfLength;
    const float neck = tip + m * g;
    const float tail = cx + m * halfLength;
    nvgBeginPath(vg);
    nvgMoveTo(vg, tip, cy);
    nvgLineTo(vg, neck, cy - g);
    nvgLineTo(vg, neck, cy - o);
    nvgLineTo(vg, tail, cy - o);
    nvgLineTo(vg, tail, cy + o);
    nvgLineTo(vg, neck, cy + o);
    nvgLineTo(vg, neck, cy + g);
    nvgClosePath(vg);
    nvgFillColor(vg, color);
    nvgFill(vg);
}

void UndoWidget::drawMarkGlyph(NVGcontext* vg, Vec2 centre, float size, bool saved)
{
    nvgBeginPath(vg);
    if (saved)
    {
        const float outer = 1.6f * size;
        const float inner = 0.45f * outer;
        for (int k = 0; k < 10; ++k)
        {
            // Ten vertices alternate between the outer and inner radius, starting straight up, so
            // that a five-pointed star is drawn.
            const float a = static_cast<float>(k) * NVG_PI / 5.f - NVG_PI / 2.f;
            const float r = (k % 2 == 0) ? outer : inner;
            const float x = centre.x() + r * std::cos(a), y = centre.y() + r * std::sin(a);
            if (k == 0)
                nvgMoveTo(vg, x, y);
            else
                nvgLineTo(vg, x, y);
        }
        nvgClosePath(vg);
    }
    else
    {
        nvgCircle(vg, centre.x(), centre.y(), size);
    }
    nvgFill(vg);
}

void UndoWidget::drawHistoryGlyph(NVGcontext* vg, const Rect& s, Vec2 centre, float size,
                                  bool saved, float split, const Colors& c) const
{
    // 0.951 (about sin 72°) times the star's outer radius is the star's half-width. It is used to
    // skip glyphs outside the strip and to place the split.
    const float half = saved ? size * 1.6f * 0.951f : size;
    if (centre.x() + half < s.left() || centre.x() - half > s.right()) return;
    if (split >= 1.f || split <= 0.f)
    {
        nvgFillColor(vg, split >= 1.f ? c.main : c.dim);
        drawMarkGlyph(vg, centre, size, saved);
        return;
    }
    // Split is the done fraction of the glyph, left to right. For example, 0.5 puts the colour
    // edge at the glyph's centre, clamped to the strip.
    const float x = std::clamp(centre.x() - half + 2.f * half * split, s.left(), s.right());
    nvgSave(vg);
    nvgIntersectScissor(vg, s.left(), s.top(), x - s.left(), s.height());
    nvgFillColor(vg, c.main);
    drawMarkGlyph(vg, centre, size, saved);
    nvgRestore(vg);
    nvgSave(vg);
    nvgIntersectScissor(vg, x, s.top(), s.right() - x, s.height());
    nvgFillColor(vg, c.dim);
    drawMarkGlyph(vg, centre, size, saved);
    nvgRestore(vg);
}

void UndoWidget::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // Drawing works in whole pixels per grid unit. The press offset is a 64th of a grid unit.
    const float e = std::trunc(context.coordinates.pixelsPerGridUnit);
    const Colors c = colors(context);
    const float size = floatAt(kStrokeWidth, 0.015625f) * floatAt(kFeatureScale, 1.f) * e;
    const float press = e / 64.f;

    Rect undoRect = scaled(undoArea, e);
    if (undoPressed) undoRect.setY(undoRect.y() + press);
    drawArrow(vg, undoRect, true, size, undoCount < 1 ? withAlpha(c.main, 1.f / 3.f) : c.main);
    Rect redoRect = scaled(redoArea, e);
    if (redoPressed) redoRect.setY(redoRect.y() + press);
    drawArrow(vg, redoRect, false, size, redoCount < 1 ? withAlpha(c.main, 1.f / 3.f) : c.main);

    if (marks.empty()) return;
    const Rect s = scaled(strip, e);
    const float slot = s.width() / kSlots;
    // The glyph radius is limited both by the strip height and by the slot width.
    const float r = std::min(0.22f * s.height(), 0.3f * slot);
    const int n = static_cast<int>(marks.size());
    const float p = scroller.position;
    const float band = slot > 0.f ? scroller.kinetics.overscroll : 0.f;
    // Smooths the cursor within each step and subtracts the overscroll in slots. For example, p =
    // 2.25 gives v ≈ 2.104, and p = 2.5 gives 2.5.
    const float v = std::floor(p) + smootherStep(p - std::floor(p)) - (slot > 0.f ? band / slot : 0.f);
    const float start = windowStart(v, n);

    const bool pushAnimating = animKind != 0 && animEventKind == HistoryEvent::kPush;
    float growSize = r;
    if (pushAnimating)
    {
        const float t =
            std::clamp(static_cast<float>(animClock) / static_cast<float>(animDuration), 0.f, 1.f);
        // During a push glide the new glyph is hidden. During the grow-in it eases up to full
        // size.
        growSize = animKind == 2 ? 0.f : easeOut(t) * r;
    }

    nvgSave(vg);
    nvgIntersectScissor(vg, s.x(), s.y(), s.width(), s.height());
    // One extra glyph on each side covers the partly visible glyphs while the strip moves.
    const int first = std::max(static_cast<int>(std::floor(start)) - 1, 0);
    const int last = std::min(static_cast<int>(std::floor(start)) + kSlots, n - 1);
    for (int j = first; j <= last; ++j)
    {
        // Adding droppedCount keeps each glyph's high or low row the same after the oldest glyphs
        // are dropped.
        const bool odd = ((static_cast<long long>(droppedCount) + j) & 1) != 0;
        const Vec2 centre(s.x() + (static_cast<float>(j) - start + 0.5f) * slot,
                          s.y() + (odd ? 0.6f : 0.4f) * s.height());
        const bool growing = pushAnimating && j == animIndex;
        // The growing glyph is always drawn as done, and the others fill as v passes them.
        const float split = growing ? 1.f : std::clamp(v - static_cast<float>(j), 0.f, 1.f);
        drawHistoryGlyph(vg, s, centre, growing ? growSize : r, marks[static_cast<size_t>(j)], split,
                         c);
    }
    nvgRestore(vg);
}
