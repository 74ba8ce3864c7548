/*
 * Sizes a grid-based view, feeds input events and queued messages to its widgets once per frame,
 * keeps indexes from parameter, signal and collection paths to widgets, and reports which pixels
 * need redrawing. viewResized sets the coordinates (pixels per grid unit, view size, display
 * scale), and dispatch, draw and redraw areas all depend on them, so it must run before those give
 * useful results. pushGUIEvent, enqueueMessage and enqueueJobResult only queue. onFrame drains
 * those queues in a fixed order into mFrameList and delivers each message through
 * handleWidgetMessage, which forwards to the controller and to the widgets indexed by
 * subscribeWidgetSignals. Key commands are held in pendingKeyCommands and run last in each frame.
 */
#include "gui/framework/app/AppView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/messages/Timers.h"
#include "nanovg.h"

namespace kq
{

namespace
{

// True for any address whose first element is set_param, the view_size message included.
bool isSetParam(const Path& address)
{
    return address.size() > 0 && address[0] == "set_param"_sym;
}

bool isViewSizeMessage(const Path& address)
{
    return address.size() == 2 && address[0] == "set_param"_sym && address[1] == "view_size"_sym;
}

// One element only, so a longer address starting with the verb does not match.
bool isExactly(const Path& address, Symbol verb)
{
    return address.size() == 1 && address[0] == verb;
}

// An empty prefix matches every path; a prefix longer than the path never matches.
bool beginsWith(const Path& path, const Path& prefix)
{
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i]) return false;
    return true;
}

float clampSide(float v, float lo, float hi)
{
    // If lo exceeds hi, the result is hi.
    return std::min(std::max(v, lo), hi);
}

// "set_param" followed by the elements of the parameter path (at most 15 in all).
Path setParamAddress(const Path& param)
{
    static const Symbol setParam("set_param"); // registered, so the address reads back as text
    Path address;
    address.append(setParam);
    // The parameter's elements follow set_param, so a/b becomes set_param/a/b.
    return address + param;
}

const Symbol& starSymbol()
{
    // Built once on first use and shared by expandModalParamPath and handleWidgetMessage.
    static const Symbol s("*");
    return s;
}

} // namespace

AppView::AppView() : keyBindings(defaultKeyBindings())
{
    rootView = std::make_unique<View>(&widgets, std::vector<NamedValue>{});
}

AppView::~AppView()
{
    // No timer may call into a view that is going away.
    secondTimer.stop();
    doubleClickTimer.stop();
}

// ---- the base's virtual operations ----

void AppView::preFilterEvent(GUIEvent) {}
void AppView::requestSize(Vec2) {}
// The base requestSize is empty, but the call goes through the virtual, so an override of
// requestSize also serves forced requests.
void AppView::requestSizeForced(Vec2 size)
{
    requestSize(Vec2(size.x(), size.y()));
}
void AppView::markDirty() {}
void AppView::makeWidgets() {}
void AppView::initialize() {}
void AppView::onQueueFull() {}
int AppView::handleKeyCommand(Symbol)
{
    // onFrame treats a return of 1 as "not now" and keeps the command queued; 0 lets it go.
    return 0;
}
void AppView::onTimerTick() {}

// ---- sizing ----

Vec2 AppView::constrainSize(Vec2 size) const
{
    const float minW = gridUnits.x() * static_cast<float>(minPixelsPerUnit);
    const float minH = gridUnits.y() * static_cast<float>(minPixelsPerUnit);
    const float maxW = gridUnits.x() * static_cast<float>(maxPixelsPerUnit);
    const float maxH = gridUnits.y() * static_cast<float>(maxPixelsPerUnit);
    // Each side is clamped on its own, e.g. a 10×5 grid with 20 to 100 pixels per unit allows
    // widths 200 to 1000 and heights 100 to 500.
    return Vec2(std::min(std::max(size.x(), minW), maxW), std::min(std::max(size.y(), minH), maxH));
}

Vec2 AppView::constrainSizeToRatio(Vec2 size, float s) const
{
    // A zero, negative or NaN scale becomes 1.
    if (!(s > 0.f)) s = 1.f;
    const float uw = gridUnits.x(), uh = gridUnits.y();
    const float minW = uw * static_cast<float>(minPixelsPerUnit) * s;
    const float minH = uh * static_cast<float>(minPixelsPerUnit) * s;
    const float maxW = uw * static_cast<float>(maxPixelsPerUnit) * s;
    const float maxH = uh * static_cast<float>(maxPixelsPerUnit) * s;
    float w = size.x(), h = size.y();
    if (uw > 0.f && uh > 0.f && w > 0.f && h > 0.f)
    {
        const float r = uw / uh;
        // d is how far the width exceeds the grid's ratio. Grid 16×9, size 1000×500: r ≈ 1.778, d
        // ≈ 111.1, above the tolerance (2.778 × 0.5 ≈ 1.39), so w becomes ≈ 888.9 and the larger
        // side shrinks to fit.
        const float d = w - r * h;
        if (std::fabs(d) > (r + 1.f) * 0.5f)
        {
            if (d > 0.f)
                w = r * h;
            else
                h = w / r;
        }
        // Past either limit both sides snap to that limit together, which keeps the ratio exact;
        // the half pixel absorbs rounding from the ratio step.
        if (w > maxW + 0.5f || h > maxH + 0.5f)
        {
            w = maxW;
            h = maxH;
        }
        else if (w < minW - 0.5f || h < minH - 0.5f)
        {
            w = minW;
            h = minH;
        }
    }
    else
    {
        // Without a usable grid or size, no ratio is kept and each side is clamped alone.
        w = clampSide(w, minW, maxW);
        h = clampSide(h, minH, maxH);
    }
    // Sizes are returned in whole pixels.
    return Vec2(std::round(w), std::round(h));
}

void AppView::viewResized(NVGcontext* vg, Vec2 size, float s)
{
    // A scale or grid that would divide by zero falls back to a usable one.
    if (!(s > 0.f) || !std::isfinite(s)) s = 1.f;
    float p = 0.f;
    if (fixedRatio && gridUnits.x() > 0.f && gridUnits.y() > 0.f)
        p = std::min(size.y() / gridUnits.y(), size.x() / gridUnits.x());
    if (!(p > 0.f) || !std::isfinite(p))
    {
        // Fallback when the ratio isn't fixed or gave no finite positive value; a free-ratio view
        // then recomputes its grid from the window, so the grid follows the window.
        p = static_cast<float>(defaultPixelsPerUnit) * s;
        if (!(p > 0.f)) p = 1.f;
        if (!fixedRatio) gridUnits = Vec2(size.x() / p, size.y() / p);
    }

    coordinates.pixelsPerGridUnit = p;
    coordinates.viewSizeInPixels = Vec2(size.x(), size.y());
    coordinates.displayScale = s;
    coordinates.pixelOrigin = Vec2(0.f, 0.f);

    // The root's bounds are in grid units, the pixel size divided by p.
    Widget::setBoundsProperty(*rootView, Rect(0.f, 0.f, size.x() / p, size.y() / p));
    // Fixed-size widgets get their bounds before resizeWidgets runs, so the resize sees them.
    layoutFixedSizeWidgets();
    resizeWidgets(makeDrawContext(vg));
    rootView->setDirty(true);
}

void AppView::layoutFixedSizeWidgets()
{
    const float W = coordinates.viewSizeInPixels.x();
    const float H = coordinates.viewSizeInPixels.y();
    const float s = coordinates.displayScale > 0.f ? coordinates.displayScale : 1.f;
    const float ox = coordinates.pixelOrigin.x();
    const float oy = coordinates.pixelOrigin.y();
    const float p = coordinates.pixelsPerGridUnit;
    // Nothing is placed until viewResized has set a positive scale.
    if (!(p > 0.f)) return;
    widgets.forEachWidget(
        [&](Widget& w)
        {
            if (!w.valueAt("fixed_size")) return;
            const Vec2 a = Vec2::fromValue(w.valueAt("anchor"));
            const Rect b = Rect::fromValue(w.valueAt("fixed_bounds"));
            // anchor is a fraction of the unscaled view and fixed_bounds an offset in unscaled
            // pixels, both turned into grid units. W=800, s=2, p=40, anchor x=1, bounds x=-100 and
            // width 80: x = ((400 − 100)·2)/40 = 15, width = 80·2/40 = 4.
            const float x = ((W / s * a.x() + b.x()) * s - ox) / p;
            const float y = ((H / s * a.y() + b.y()) * s - oy) / p;
            Widget::setBoundsProperty(w, Rect(x, y, b.width() * s / p, b.height() * s / p));
        });
}

// ---- indexes, collections, timers ----

void AppView::subscribeWidgetSignals(const ParameterTree& engineParams)
{
    // All three indexes are rebuilt from scratch, so calling again drops stale widgets;
    // signalSubscriptions counts the rebuilds.
    paramWidgets.clear();
    collectionWidgets.clear();
    signalWidgets.clear();
    ++signalSubscriptions;

    for (auto it = descriptionTreeBegin(engineParams.descriptions); !it.atEnd(); ++it)
    {
        const ParameterDescription* description = it->get();
        if (!description) continue;
        const Value& name = description->valueAt(Path("name"));
        const Path path =
            name.getType() == Value::kText ? pathFromText(name.getTextValue()) : Path();
        widgets.forEachWidget(
            [&](Widget& w)
            {
                if (!w.knowsParam(path)) return;
                paramWidgets.append(path, &w);
                // A widget may be indexed under many paths and gets a description for each.
                w.params.addDescription(path, *description);
            });
    }

    widgets.forEachWidget(
        [&](Widget& w)
        {
            const Value& collection = w.valueAt(Path("collection"));
            if (collection) collectionWidgets.append(pathFromText(collection.getTextValue()), &w);
        });

    widgets.forEachWidget(
        [&](Widget& w)
        {
            for (int k = 1; k <= 9; ++k)
            {
                // Keys are signal_name, then signal_name_2 through signal_name_9; each found one
                // is indexed and subscribed separately.
                const std::string key = k == 1 ? "signal_name" : "signal_name_" + std::to_string(k);
                const Value& v = w.valueAt(Path::hashOnly(key.c_str()));
                if (!v) continue;
                const Path path = pathFromText(v.getTextValue());
                signalWidgets.append(path, &w);
                if (controllerCallback)
                    controllerCallback(
                        Message(Path("do/subscribe_to_signal"), Value(pathText(path)), 0));
            }
        });

    // setupParams runs only after every index and description is in place.
    widgets.forEachWidget([](Widget& w) { w.setupParams(); });
}

void AppView::rescanCollection(const Path& path)
{
    // operator[] inserts an empty slot for an unknown path; such a path is then ignored.
    std::unique_ptr<FileCollection>& slot = collections[path];
    if (!slot) return;
    slot->scan();
    FileCollection* collection = slot.get();
    for (Widget* w : collectionWidgets.listAt(path))
    {
        w->setCollection(collection);
        w->setupParams();
    }
}

void AppView::startTimer()
{
    // Resetting lastFrameTime keeps the first frame's elapsed time from covering the whole idle
    // period.
    lastFrameTime = secondTimer.now();
    secondTimer.start([this] { onTimerTick(); }, 1000);
}

void AppView::stopTimer()
{
    secondTimer.stop();
}

// ---- modal parameter ----

void AppView::clearModalParamIndex()
{
    // With no prefix, expandModalParamPath returns paths unchanged and popup forwarding stops.
    modalParamPrefix = Path();
    modalParamIndex.clear();
}

void AppView::addModalParamWidget(const Path& fullParamPath, Widget* widget)
{
    if (widget) modalParamIndex.append(fullParamPath, widget);
}

Path AppView::expandModalParamPath(const Path& path) const
{
    if (modalParamPrefix.empty() || path.empty() || path[0] != starSymbol()) return path;
    return modalParamPrefix + pathWithoutFirst(path, 1);
}

// ---- input ----

bool AppView::pushGUIEvent(const GUIEvent& event)
{
    if (event.type == "keydown"_sym)
    {
        Symbol command = keypadMode ? keypadCommand(event) : Symbol();
        if (command == Symbol()) command = findKeyCommand(keyBindings, event);
        // A key press with no command is refused before queueing; every other event is reported as
        // taken, even when the queue drops it.
        if (command == Symbol()) return false;
    }
    if (!guiEvents.push(event))
    {
        // A dropped "up" is remembered so the next onFrame can end the gesture anyway.
        if (event.type == "up"_sym) lostUp.store(true, std::memory_order_release);
        onQueueFull();
    }
    return true;
}

GUIEvent AppView::prepareGUIEvent(const GUIEvent& event)
{
    GUIEvent copy = event;
    // Only "up" events are examined for double clicks, in positions divided by the display scale.
    if (event.type != "up"_sym) return copy;
    const float s = coordinates.displayScale > 0.f ? coordinates.displayScale : 1.f;
    const Vec2 p(event.position.x() / s, event.position.y() / s);
    if (doubleClickTimer.isActive())
    {
        const float dx = p.x() - firstClickPosition.x();
        const float dy = p.y() - firstClickPosition.y();
        // A second release near the first within kDoubleClickMs is marked a double click, and
        // stopping the timer makes a third release start a new pair. A farther release leaves the
        // first position and timer as they were.
        if (std::sqrt(dx * dx + dy * dy) < kDoubleClickDistance)
        {
            copy.modifiers |= GUIEvent::kDoubleClick;
            doubleClickTimer.stop();
        }
    }
    else
    {
        firstClickPosition = p;
        // The callback does nothing; only isActive is used, as the double-click window.
        doubleClickTimer.callOnce([] {}, kDoubleClickMs);
    }
    return copy;
}

void AppView::dispatchGUIEvent(const GUIEvent& event)
{
    // Kept in pixels for the "up" synthesized in onFrame step 2.
    lastEventPosition = Vec2(event.position.x(), event.position.y());
    GUIEvent copy = event;
    const float p = coordinates.pixelsPerGridUnit;
    // Before viewResized sets a scale, positions pass through unconverted.
    if (p > 0.f)
        copy.position = Vec2((event.position.x() - coordinates.pixelOrigin.x()) / p,
                             (event.position.y() - coordinates.pixelOrigin.y()) / p);
    preFilterEvent(copy);
    MessageList answers = rootView->processGUIEvent(coordinates, copy, mFrameContext);
    // Replies join mFrameList and are delivered in step 6 of the same frame.
    for (Message& m : answers)
        mFrameList.push_back(std::move(m));
}

// ---- the frame step ----

void AppView::onFrame(NVGcontext* vg)
{
    mFrameList.clear();
    mFrameContext = makeDrawContext(vg);

    // 1. Input events: key presses become commands, pointer events go to the views.
    GUIEvent event;
    // The count is taken first, so events pushed during the loop wait for the next frame.
    for (size_t n = guiEvents.size(); n > 0 && guiEvents.pop(event); --n)
    {
        if (event.type == "keydown"_sym)
        {
            // Held-key repeats are dropped while commands are still pending, so repeats can't pile
            // up behind a busy command.
            if (event.isRepeat && !pendingKeyCommands.empty()) continue;
            Symbol command = keypadMode ? keypadCommand(event) : Symbol();
            if (command == Symbol()) command = findKeyCommand(keyBindings, event);
            if (command != Symbol()) pendingKeyCommands.push_back(command);
            continue;
        }
        dispatchGUIEvent(prepareGUIEvent(event));
    }

    // 2. An "up" lost to a full queue ends whatever gesture was open.
    if (lostUp.exchange(false, std::memory_order_acq_rel))
    {
        GUIEvent up;
        up.type = "up"_sym;
        up.position = lastEventPosition;
        dispatchGUIEvent(up);
    }

    // 3. Animation, in whole milliseconds since the last frame.
    const int64_t now = doubleClickTimer.now();
    // Integer division drops each frame's sub-millisecond remainder.
    const int64_t elapsed = (now - lastFrameTime) / Timers::kTicksPerMs;
    lastFrameTime = now;
    {
        MessageList answers = rootView->animate(static_cast<int>(elapsed), mFrameContext);
        for (Message& m : answers)
            mFrameList.push_back(std::move(m));
    }

    // 4. Queued messages: those waiting now, engine messages first, then job results.
    incomingMessages.takeWaiting(mFrameList);
    for (size_t n = jobResults.size(); n > 0; --n)
    {
        mFrameList.emplace_back();
        // A slot is added first and popped into; a failed pop removes the empty slot.
        if (!jobResults.pop(mFrameList.back())) mFrameList.pop_back();
    }

    // 5. Only the last size request of the frame counts.
    bool seenViewSize = false;
    // Walking backward keeps the last view_size message; earlier ones become empty Messages, which
    // step 6 skips for having no address.
    for (size_t i = mFrameList.size(); i-- > 0;)
    {
        if (!isViewSizeMessage(mFrameList[i].address)) continue;
        if (seenViewSize)
            mFrameList[i] = Message();
        else
            seenViewSize = true;
    }

    // 6. Delivery. A handler may queue further messages; they wait for the
    // next frame, so the list is walked by index over its length now.
    const size_t count = mFrameList.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (!mFrameList[i].hasAddress()) continue;
        handleWidgetMessage(mFrameList[i]);
    }

    // 7. Key commands, first one first; a refused one waits with every later one.
    while (!pendingKeyCommands.empty())
    {
        // A refused command stays at the front, so it and every later one are retried next frame.
        if (handleKeyCommand(pendingKeyCommands.front()) == 1) break;
        pendingKeyCommands.pop_front();
    }
    mFrameList.clear();
}

void AppView::draw(NVGcontext* vg)
{
    const GUICoordinates& c = coordinates;
    // Nothing is drawn until viewResized has given a nonzero size.
    if (c.viewSizeInPixels.x() == 0.f || c.viewSizeInPixels.y() == 0.f) return;
    const Rect b = Widget::getBoundsProperty(*rootView);
    const float p = c.pixelsPerGridUnit;
    const float x0 = p * b.x() + c.pixelOrigin.x();
    const float y0 = p * b.y() + c.pixelOrigin.y();
    if (vg)
    {
        // The root's rectangle becomes the clip and the origin, so the root draws at local zero.
        nvgIntersectScissor(vg, x0, y0, p * b.width(), p * b.height());
        nvgTranslate(vg, x0, y0);
    }
    DrawContext context = makeDrawContext(vg);
    // The context's origin is offset by the same translation, so grid-to-pixel mapping inside the
    // root still lands on the same pixels.
    context.coordinates.pixelOrigin = Vec2(c.pixelOrigin.x() - x0, c.pixelOrigin.y() - y0);
    rootView->draw(context);
    rootView->setDirty(false);
}

void AppView::pendingRedrawAreas(std::vector<Rect>& areas, size_t maxAreas)
{
    areas.clear();
    const GUICoordinates& c = coordinates;
    const float W = c.viewSizeInPixels.x(), H = c.viewSizeInPixels.y();
    if (!(W > 0.f) || !(H > 0.f)) return;
    const Rect whole(0.f, 0.f, std::ceil(W), std::ceil(H));
    const Value& debugOutlines = resources.drawingProperties.valueAt("draw_dirty_widgets");
    // The whole view is reported when the root is dirty, no area limit is given, the root has
    // scale or position set, or dirty-widget outlines are on.
    const bool wholeView = rootView->dirty || maxAreas == 0 || rootView->valueAt("scale") ||
                           rootView->valueAt("position") || (debugOutlines && debugOutlines.getIntValue() != 0);
    if (wholeView)
    {
        areas.push_back(whole);
        return;
    }
    // Where drawDirtyAreas paints; the root view's translation and origin
    // cancel out.
    Rect merged;
    for (const View::RedrawArea& a : rootView->buildRedrawAreas(c))
    {
        const Rect r = redrawAreaPixels(c, a.rect);
        const float x0 = std::max(0.f, r.x()), y0 = std::max(0.f, r.y());
        const float x1 = std::min(whole.width(), r.x() + r.width());
        const float y1 = std::min(whole.height(), r.y() + r.height());
        // Areas clipped to nothing are skipped.
        if (!(x1 > x0) || !(y1 > y0)) continue;
        const Rect pixels(x0, y0, x1 - x0, y1 - y0);
        // The first maxAreas areas go in as they are. Once one more arrives, every area is unioned
        // into one: with a limit of 2 and areas A, B and C, the result is a single rectangle
        // covering all three.
        if (areas.size() < maxAreas)
            areas.push_back(pixels);
        else
            merged = merged.width() > 0.f ? Rect::unionWith(merged, pixels) : pixels;
    }
    if (merged.width() > 0.f)
    {
        // Past the limit everything goes into one rectangle.
        for (const Rect& r : areas)
            merged = Rect::unionWith(merged, r);
        areas.assign(1, merged);
    }
}

// ---- messages and jobs ----

void AppView::enqueueMessage(const Message& message)
{
    // When the queue is full the message is dropped and onQueueFull is called.
    if (!incomingMessages.push(message)) onQueueFull();
}

void AppView::enqueueJobResult(const Message& message)
{
    // Results without an address are discarded.
    if (!message.hasAddress()) return;
    if (!jobResults.push(message)) onQueueFull();
}

bool AppView::runJob(Job job)
{
    dispatchJob(std::move(job));
    return true;
}

void AppView::dispatchJob(Job job)
{
    // With a jobRunner the job is handed over whole; without one it runs here, and its result
    // waits for step 4 of a later onFrame.
    if (jobRunner)
    {
        jobRunner(std::move(job));
        return;
    }
    if (!job) return;
    enqueueJobResult(job());
}

void AppView::handleWidgetMessage(Message message)
{
    // A popup widget's own change on a "*" path goes on as the full path.
    if (isSetParam(message.address) && !message.isProcessorUpdate() && !modalParamPrefix.empty() &&
        message.address.size() > 1 && message.address[1] == starSymbol())
        message.address =
            setParamAddress(expandModalParamPath(pathWithoutFirst(message.address, 1)));

    if (isViewSizeMessage(message.address))
    {
        // The size is clamped before the controller sees it, so the controller and requestSize
        // receive the same value.
        const Vec2 size = constrainSize(Vec2::fromValue(message.value));
        message.value = Value({size.x(), size.y()});
    }

    // Processor updates are not echoed back to the controller.
    if (!message.isProcessorUpdate() && controllerCallback) controllerCallback(message);

    if (!isSetParam(message.address)) return;
    if (isViewSizeMessage(message.address))
    {
        requestSize(Vec2::fromValue(message.value));
        rootView->setDirty(true);
        return;
    }
    // Widgets marked engaged are skipped, so a value arriving mid-gesture doesn't overwrite the
    // widget being handled.
    sendParamToWidgets(message);

    // Values for a path below the modal prefix also reach the popup's widgets.
    if (modalParamPrefix.empty() || !message.value) return;
    const Path param = pathWithoutFirst(message.address, 1);
    if (!beginsWith(param, modalParamPrefix)) return;
    const std::vector<Widget*>* list = nullptr;
    if (const auto* node = modalParamIndex.findNode(param)) list = &node->getValue();
    if (!list || list->empty()) return;
    Path starred;
    starred.append(starSymbol());
    const Message toPopup(
        setParamAddress(starred + pathWithoutFirst(param, modalParamPrefix.size())), message.value,
        0);
    for (Widget* w : *list)
        if (!w->engaged) w->handleMessage(toPopup, nullptr);
}

void AppView::sendParamToWidgets(const Message& message)
{
    if (!message.value) return;
    const Path path = pathWithoutFirst(message.address, 1);
    for (Widget* w : paramWidgets.listAt(path))
    {
        if (w->engaged) continue;
        w->handleMessage(message, nullptr);
    }
}

int AppView::sendMessageToWidget(Widget* widget, const Message& message)
{
    if (!widget) return 0;
    MessageList replies;
    widget->handleMessage(message, &replies);
    // Any busy reply makes the result 1 and drops every other reply; otherwise each reply but ok
    // and busy is handled at once, not queued.
    if (replies.hasBusyReply()) return 1;
    for (const Message& r : replies)
    {
        if (isExactly(r.address, "ok"_sym) || isExactly(r.address, "busy"_sym)) continue;
        handleWidgetMessage(r);
    }
    return 0;
}

DrawContext AppView::makeDrawContext(NVGcontext* vg)
{
    DrawContext context;
    context.vg = vg;
    context.resources = &resources;
    context.drawingProperties = &resources.drawingProperties;
    // The coordinates are copied, so a context made before a resize keeps the old mapping.
    context.coordinates = coordinates;
    return context;
}

} // namespace kq
