#pragma once

// The root of an editor: owns every widget (one kq::WidgetTree), the root view
// that shows it, the drawing resources, the grid geometry, the indexes of
// widgets by parameter, file collection and published signal, and the queues
// through which input events, engine messages and job results reach the
// editor. The platform window pushes input events, runs the frame step and
// the draw call, and reports size and scale changes; the plug-in layer wires
// the callbacks and starts and stops the timers.
//
// Lifecycle: construct (through a subclass), set the callbacks, the window
// made, createResources, viewResized, makeWidgets, subscribeWidgetSignals,
// initialize, startTimer; then frames (onFrame, draw); at the end stopTimer,
// clearResources while the NanoVG context still exists, and deletion.
//
// Threads: everything runs on the host's main thread, which owns the window,
// except enqueueMessage (main thread or audio thread, see
// kq::IncomingMessageQueue) and onQueueFull (called by whichever producer met
// the full queue).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/files/FileCollectionTree.h"
#include "core/messages/Message.h"
#include "core/messages/MessageRing.h"
#include "core/messages/Timer.h"
#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "gui/framework/app/GUIEventRing.h"
#include "gui/framework/app/IncomingMessageQueue.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/events/KeyCommands.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/framework/widgets/WidgetIndex.h"
#include "gui/framework/widgets/WidgetTree.h"

struct NVGcontext;

namespace kq
{

class AppView
{
public:
    // A job the controller runs on its side; its result comes back as a message.
    using Job = std::function<Message()>;

    static constexpr int kIncomingMessageCount = 1024;
    static constexpr int kJobResultCount = 16;
    static constexpr int kGUIEventCount = 32;
    static constexpr int64_t kDoubleClickMs = 500;
    // Pixels at display scale 1 within which a second "up" is a double click.
    static constexpr float kDoubleClickDistance = 8.f;

    AppView();
    AppView(const AppView&) = delete;
    AppView& operator=(const AppView&) = delete;
    virtual ~AppView();

    // ---- operations a subclass supplies or replaces, in table order ----

    // Loads fonts, raster images, SVG images and drawing properties into
    // resources, with the window's NanoVG context.
    virtual void createResources(NVGcontext* vg) = 0;
    // Frees the resources while the NanoVG context still exists.
    virtual void clearResources() = 0;
    // Lets every widget follow a new size.
    virtual void resizeWidgets(DrawContext context) = 0;
    // Sees every pointer event (position in grid units) before the root view.
    virtual void preFilterEvent(GUIEvent event);
    // Asks the host for a size in pixels; the base does nothing.
    virtual void requestSize(Vec2 size);
    // The same even when the size is unchanged; the base calls requestSize.
    virtual void requestSizeForced(Vec2 size);
    // Marks the whole editor for redrawing; the base does nothing.
    virtual void markDirty();
    // Builds the widget tree; the base does nothing.
    virtual void makeWidgets();
    // Runs once after the widgets exist and the indexes are built.
    virtual void initialize();
    // The frame step: input events, lost "up", animation, queued messages,
    // size requests, delivery, key commands. A subclass's replacement does its
    // own per-frame work and then calls the one it replaced.
    virtual void onFrame(NVGcontext* vg);
    // A queue refused an entry (the entry is dropped). Called on the thread
    // that pushed: the window's, or the audio thread for engine messages.
    virtual void onQueueFull();
    // Forwards the editor's own messages to the controller and delivers
    // parameter values to the widgets that show them. A subclass handles what
    // it knows and passes everything else here.
    virtual void handleWidgetMessage(Message message);
    // 0: the command is done; 1: keep it (and every later one) for the next
    // frame. The base answers 0.
    virtual int handleKeyCommand(Symbol command);
    // Once a second while the timers run.
    virtual void onTimerTick();

    // ---- sizing ----

    // Each side raised to at least gridUnits × minPixelsPerUnit, then lowered
    // to at most gridUnits × maxPixelsPerUnit. No display scale.
    Vec2 constrainSize(Vec2 size) const;
    // The nearest size (whole pixels) of the grid's aspect ratio within the
    // limits times the display scale; a size within (ratio + 1) / 2 pixels of
    // the ratio keeps both sides. Without a grid each side is clamped alone.
    Vec2 constrainSizeToRatio(Vec2 size, float displayScale) const;
    // After a size or scale change: grid unit, coordinates, root bounds,
    // fixed-size widgets, resizeWidgets, and everything marked for redrawing.
    void viewResized(NVGcontext* vg, Vec2 sizeInPixels, float displayScale);
    // Places every widget with a "fixed_size" property from its "anchor" (a
    // fraction of the view) and "fixed_bounds" (pixels at display scale 1).
    void layoutFixedSizeWidgets();

    // ---- indexes, collections, timers ----

    // Rebuilds the parameter, collection and signal indexes from the engine's
    // parameter descriptions and the widgets' properties, asks the controller
    // for every signal subscription ("do/subscribe_to_signal"), then calls
    // every widget's setupParams.
    void subscribeWidgetSignals(const ParameterTree& engineParams);
    // Rescans the collection at the path from disk and hands it to the widgets
    // that show it; nothing for a path without a collection.
    void rescanCollection(const Path& path);
    // The once-a-second timer, started and stopped as the editor opens and closes.
    void startTimer();
    void stopTimer();

    // ---- modal parameter ----
    //
    // Widgets of a parameter popup name the parameter they serve "*" (and
    // "*/<sub-path>"). With a prefix set, a "set_param" for a path below the
    // prefix also reaches the modal widgets registered at that full path, with
    // the prefix replaced by "*"; and a widget's own "set_param" on a "*" path
    // is turned into the full path before it goes anywhere.

    // Empties the prefix and the index.
    void clearModalParamIndex();
    // Appends the widget to the list at the full parameter path.
    void addModalParamWidget(const Path& fullParamPath, Widget* widget);
    // The path with a leading "*" replaced by the prefix (at most 15
    // elements); unchanged without a prefix or a leading "*".
    Path expandModalParamPath(const Path& path) const;

    // ---- input, messages and jobs ----

    // Queues an input event from the window. False only for a "keydown"
    // without a command, which is not queued (the window passes it on); a
    // dropped event still answers true. [main-thread]
    bool pushGUIEvent(const GUIEvent& event);
    // The event with the double-click mark on a second "up" within 500 ms and
    // 8 pixels (at display scale 1) of the first.
    GUIEvent prepareGUIEvent(const GUIEvent& event);
    // Converts the position to grid units and gives the event to
    // preFilterEvent and the root view; their messages join the frame list.
    void dispatchGUIEvent(const GUIEvent& event);
    // Draws what changed, inside the window's NanoVG frame, after onFrame.
    void draw(NVGcontext* vg);
    // The pixels the next draw will repaint, as whole-pixel rectangles of the
    // view (origin top left) clipped to its size: the whole view when the root
    // view is dirty, else the root view's redraw areas (a pixel wider on every
    // side, as they are painted), at most maxAreas of them (more are merged
    // into one). Empty when nothing would change. Call after onFrame.
    void pendingRedrawAreas(std::vector<Rect>& areas, size_t maxAreas);
    // Queues a message from the engine or the plug-in; a full queue calls
    // onQueueFull and drops it. [main-thread] or [audio-thread]
    void enqueueMessage(const Message& message);
    // Queues a job's result; a message without address is ignored. [main-thread]
    void enqueueJobResult(const Message& message);
    // Hands the job to dispatchJob; always true.
    bool runJob(Job job);
    // On jobRunner when set, else at once (a result with an address is queued).
    void dispatchJob(Job job);
    // "set_param" values to the widgets indexed under the parameter, except
    // engaged ones; nothing for an undefined value.
    void sendParamToWidgets(const Message& message);
    // Gives one widget a command: 1 when it answered "busy" (its replies are
    // dropped), else 0 after every reply but "ok" went to handleWidgetMessage.
    int sendMessageToWidget(Widget* widget, const Message& message);

    // A context for this frame or call: vg, the resources, their drawing
    // properties and a copy of the coordinates.
    DrawContext makeDrawContext(NVGcontext* vg);

    // ---- fields, in construction order ----

    std::unique_ptr<View> rootView; // made last, over the root node of widgets
    ViewResources resources;
    GUICoordinates coordinates;
    Vec2 gridUnits{0.f, 0.f};
    bool fixedRatio{false};
    uint64_t minPixelsPerUnit{30};     // at display scale 1
    uint64_t defaultPixelsPerUnit{60}; // at display scale 1, free ratio
    uint64_t maxPixelsPerUnit{240};    // at display scale 1
    WidgetIndex paramWidgets;
    WidgetIndex collectionWidgets;
    WidgetIndex signalWidgets;
    uint64_t signalSubscriptions{0}; // how often signalWidgets was made anew
    FileCollectionTree collections;
    int64_t lastFrameTime{0}; // 100-ns ticks of the timers' clock
    Timer doubleClickTimer;
    Timer secondTimer;
    std::vector<KeyBinding> keyBindings;
    bool keypadMode{false}; // keypad names are tried first
    std::deque<Symbol> pendingKeyCommands;
    std::function<void(Message)> controllerCallback;
    IncomingMessageQueue incomingMessages{kIncomingMessageCount};
    std::function<void(Job)> jobRunner;
    MessageRing jobResults{kJobResultCount};
    GUIEventRing guiEvents{kGUIEventCount};
    std::atomic<bool> lostUp{false}; // set by pushGUIEvent, taken by onFrame
    Vec2 lastEventPosition{0.f, 0.f};  // window pixels
    Vec2 firstClickPosition{0.f, 0.f}; // pixels divided by the display scale
    WidgetTree widgets;
    // The parameter a popup serves and its widgets by full parameter path.
    Path modalParamPrefix;
    WidgetIndex modalParamIndex;

private:
    // This frame's messages: the widgets' answers, then the queued messages.
    // Kept between frames only for its storage.
    MessageList mFrameList;
    DrawContext mFrameContext;
};

} // namespace kq
