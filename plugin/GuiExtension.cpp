// The "clap.gui" extension: the editor in an X11 window of the host, its size
// and scale kept in step with the host, and the links between the editor, the
// engine and the host.
//
// Sizes: the host speaks pixels (guiWidth, guiHeight, get_size, set_size,
// adjust_size, request_resize); the editor speaks logical pixels, the pixel
// size divided by displayScale (pendingSize, "view_size", the window's size).

#include <cmath>
#include <cstring>
#include <numeric>

#include "clap/ext/gui.h"
#include "gui/framework/platform/FrameTimer.h"
#include "plugin/PluginExtensions.h"
#include "plugin/RovovClapPlugin.h"
#include "gui/widgets/kit/WidgetLog.h"
#include "plugin/gui/EditorViewFactory.h"

namespace
{

// Implements the host's GUI callbacks for an embedded X11 editor, together with the instance's
// editor operations behind them. guiCreate makes the view and wires its callbacks. guiSetParent
// builds the platform window inside the host's window, creates drawing resources and starts a
// frame ticker. guiDestroy, or a repeated create, tears all of this down through destroyEditor.
// Sizes flow both ways: host pixel sizes are divided by displayScale and either stored under
// "view_size" or kept pending until a window exists, while editor logical sizes are multiplied
// back and sent as resize requests; from other threads these go through stored atomics and the
// host's main-thread callback. The synth's publishing flag follows the editor: it is set on parent
// and show, and cleared on hide and destroy.
const kq::Path& viewSizePath()
{
    static const kq::Path path("view_size");
    return path;
}

// Only embedded X11 windows: the window code exists for no other system, and
// a floating window is not offered.
bool isSupportedApi(const char* api, bool isFloating)
{
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

// w:h of a grid of gx by gy units in whole numbers: the first of 1, 10, 100,
// 1000 times the grid that is whole within 1e-4, else 1000 times it rounded;
// then divided by their greatest common divisor.
void gridAspectRatio(float gx, float gy, uint32_t& w, uint32_t& h)
{
    double a = 0., b = 0.;
    bool found = false;
    // For a grid of 1.5 by 1, the factor 1 leaves 1.5 fractional, the factor 10 gives 15 and 10,
    // and their common divisor 5 reduces them to 3:2.
    for (const double m : {1., 10., 100., 1000.})
    {
        const double x = m * gx, y = m * gy;
        if (std::fabs(x - std::round(x)) < 1e-4 && std::fabs(y - std::round(y)) < 1e-4)
        {
            a = std::round(x);
            b = std::round(y);
            found = true;
            break;
        }
    }
    // A zero side from the first whole multiple is retried at 1000 times, but a grid side of zero
    // still stays zero here.
    if (!found || a == 0. || b == 0.)
    {
        a = std::round(1000. * gx);
        b = std::round(1000. * gy);
    }
    // Negative sides become 0. With one side 0 the divisor is the other side, so 0 by 10 reduces
    // to 0:1.
    uint64_t wa = a > 0. ? static_cast<uint64_t>(a) : 0;
    uint64_t hb = b > 0. ? static_cast<uint64_t>(b) : 0;
    const uint64_t d = std::gcd(wa, hb);
    if (d > 1)
    {
        wa /= d;
        hb /= d;
    }
    w = static_cast<uint32_t>(wa);
    h = static_cast<uint32_t>(hb);
}

uint32_t truncatedPixels(float scale, float logical)
{
    const float v = scale * logical;
    // 4294967040 is the largest float below 2^32, so any product that passes the test fits a
    // uint32_t. Zero, negative, NaN and too-large products give 0, which callers read as no size.
    return v > 0.f && v < 4294967040.f ? static_cast<uint32_t>(v) : 0u;
}

// ---- the table's functions; none lets an exception reach the host ----

bool guiIsApiSupported(const clap_plugin_t*, const char* api, bool isFloating)
{
    return isSupportedApi(api, isFloating);
}

bool guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* isFloating)
{
    // Each pointer is written when it is given, and the call reports success only when both were
    // given.
    if (api) *api = CLAP_WINDOW_API_X11;
    if (isFloating) *isFloating = false;
    return api && isFloating;
}

bool guiCreate(const clap_plugin_t* p, const char* api, bool isFloating)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self || !self->synth || !isSupportedApi(api, isFloating)) return false;
    try
    {
        // A second create without destroy: the first editor goes first.
        if (self->view || self->window) self->destroyEditor();
        // The view's own log lines reach the host at debug severity.
        self->view = makeEditorView(self->synth.get(),
                                    [self](const char* text) { self->logToHost(CLAP_LOG_DEBUG, text); });
        if (!self->view) return false; // no view was made: the host shows no editor
        RovovClapPlugin::EditorView& view = *self->view;
        view.hostAdapterKind = static_cast<int>(self->hostAdapterKind);
        // Incoming messages are tied to the main thread recorded in the instance.
        view.incomingMessages.setMainThread(self->mainThreadId);
        self->guiApi = api;
        // The system scale serves only until the host has called set_scale; after that the host's
        // value is kept, also for later editors.
        if (!self->hostScaleSet) self->displayScale = kq::getSystemDisplayScale();
        // Messages, resize wishes and jobs from the view all go back through the instance.
        view.controllerCallback = [self](kq::Message m) { self->onViewMessage(m); };
        view.hostResizeCallback = [self](uint32_t w, uint32_t h, bool force)
        { self->onViewResizeRequest(w, h, force); };
        view.jobRunner = [self](kq::AppView::Job job) { self->onViewJob(std::move(job)); };
        // The widgets' one-line reports (a missing parameter, a value that is not a
        // number) go to the host log of the editor opened last.
        kq::setWidgetLog([self](const char* text) { self->logToHost(CLAP_LOG_WARNING, text); });
        // The mailbox gets the view last, once every callback is set.
        self->editorMailbox.attach(&view);
        return true;
    }
    catch (...)
    {
        // A throw partway through leaves a partly made editor, and destroyEditor takes down
        // whatever exists.
        self->destroyEditor();
        return false;
    }
}

void guiDestroy(const clap_plugin_t* p)
{
    if (RovovClapPlugin* self = RovovClapPlugin::fromClap(p)) self->destroyEditor();
}

bool guiSetScale(const clap_plugin_t* p, double scale)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return false;
    // Under the Cocoa API the scale is accepted and left unused.
    if (self->isCocoaApi()) return true;
    // Zero, negative, NaN and infinite scales are refused.
    if (!(scale > 0.) || !std::isfinite(scale)) return false;
    const float s = static_cast<float>(scale);
    // A repeat of the host's current scale changes nothing and asks for no resize.
    if (self->hostScaleSet && s == self->displayScale) return true;
    self->displayScale = s;
    self->hostScaleSet = true;
    if (self->window) self->window->setDisplayScale(s);
    // The logical size stays while the pixel size follows the scale: 800 by 500 logical at scale 2
    // asks the host for 1600 by 1000.
    self->requestGuiResize(self->logicalGuiSize(), false);
    return true;
}

bool guiGetSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self || !width || !height) return false;
    // With a view, the pixel size is recomputed from the logical size and stored; without one, the
    // last stored numbers are returned.
    if (self->view)
    {
        const kq::Vec2 size = self->logicalGuiSize();
        self->guiWidth = truncatedPixels(self->displayScale, size.x());
        self->guiHeight = truncatedPixels(self->displayScale, size.y());
    }
    *width = self->guiWidth;
    *height = self->guiHeight;
    return true;
}

// The editor is resized through the host's request_resize and set_size; the
// host does not drag its size freely (get_resize_hints tells the aspect ratio
// for hosts that ask anyway).
bool guiCanResize(const clap_plugin_t*)
{
    return false;
}

bool guiGetResizeHints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
{
    if (!hints) return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    // Without a view, the ratio fields are left unwritten.
    if (self && self->view)
        gridAspectRatio(self->view->gridUnits.x(), self->view->gridUnits.y(), hints->aspect_ratio_width,
                        hints->aspect_ratio_height);
    return true;
}

bool guiAdjustSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self || !width || !height) return false;
    if (!self->view) return true;
    // The view fits the host's pixel proposal to its ratio at the current scale. Its result is
    // truncated, and a zero, negative or too-large result comes back as 0.
    const kq::Vec2 out = self->view->constrainSizeToRatio(
        kq::Vec2(static_cast<float>(*width), static_cast<float>(*height)), self->displayScale);
    *width = truncatedPixels(1.f, out.x());
    *height = truncatedPixels(1.f, out.y());
    return true;
}

bool guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return false;
    // An unchanged pixel size writes neither the window nor "view_size".
    if (width == self->guiWidth && height == self->guiHeight) return true;
    if (self->view)
    {
        // A scale of zero or less counts as 1 so that the division is defined; at scale 1.5, 1200
        // by 750 pixels becomes 800 by 500 logical.
        const float s = self->displayScale > 0.f ? self->displayScale : 1.f;
        const kq::Vec2 logical(static_cast<float>(width) / s, static_cast<float>(height) / s);
        if (self->window)
        {
            // The window takes whole logical pixels, truncated.
            self->window->setSize(std::trunc(logical.x()), std::trunc(logical.y()));
            self->view->markDirty();
        }
        else
        {
            // Before guiSetParent has made a window, the size waits here; attachView applies it
            // and clears the flag.
            self->pendingSize = logical;
            self->hasPendingSize = true;
        }
        if (self->synth)
        {
            // Stored under "view_size", which logicalGuiSize reads back once no pending size is
            // set.
            const kq::Value size({logical.x(), logical.y()});
            self->synth->params.storeValues(viewSizePath(), size, size);
        }
    }
    // The pixel numbers are stored even without a view, and guiGetSize then returns them
    // unchanged.
    self->guiWidth = width;
    self->guiHeight = height;
    return true;
}

bool guiSetParent(const clap_plugin_t* p, const clap_window_t* record)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self || !record || !self->view || !record->api) return false;
    if (std::strcmp(record->api, CLAP_WINDOW_API_X11) != 0) return false;
    // Only the low 32 bits of the X11 handle are used, and a handle of 0 is refused.
    const unsigned long handle = static_cast<unsigned long>(record->x11 & 0xffffffffu);
    if (handle == 0) return false;
    // The same parent again, while a window exists, needs no new window.
    if (self->window && handle == self->parentWindow) return true;
    try
    {
        // The ticker stops first so that no frame runs while the old window is taken down or the
        // new one is built.
        self->frameTicker.stop();
        if (self->window)
        {
            kq::PlatformWindow::detachClient(*self->window);
            self->view->clearResources(); // its images belong to the old window's context
            kq::PlatformWindow::stop(self->window);
        }
        self->parentWindow = handle;
        // Without a host scale, the new parent's own scale is taken when it is positive.
        if (!self->hostScaleSet)
        {
            const float s = kq::getWindowDisplayScale(handle);
            if (s > 0.f) self->displayScale = s;
        }
        self->window = kq::PlatformWindow::create(handle, self->view.get(), RovovClapPlugin::kEditorFrameRate,
                                                  self->windowOptions);
        // Both a failed create and a window without a NanoVG context count as no GL.
        NVGcontext* vg = self->window ? self->window->getNVGContext() : nullptr;
        if (!vg)
        {
            // No GL: the plug-in goes on without an editor window.
            self->logToHost(CLAP_LOG_ERROR, "the editor's OpenGL context could not be made");
            kq::PlatformWindow::stop(self->window);
            self->parentWindow = 0;
            return false;
        }
        self->editorDisplay = self->window->connection();
        // A scale set by the host overrides whatever the window read from the display.
        if (self->hostScaleSet) self->window->setDisplayScale(self->displayScale);
        self->view->createResources(vg);
        const kq::Vec2 size = self->logicalGuiSize();
        self->window->setSize(std::trunc(size.x()), std::trunc(size.y()));
        // The view gets a pixel size equal to the logical size times d: 800 by 500 at scale 1.5
        // gives 1200 by 750, and a non-positive scale counts as 1.
        float d = self->hostScaleSet ? self->displayScale : kq::getWindowDisplayScale(handle);
        if (!(d > 0.f)) d = 1.f;
        self->view->viewResized(vg, kq::Vec2(size.x() * d, size.y() * d), d);
        // attachView builds the widgets now that both window and view exist, and publishing is
        // then switched on as in guiShow.
        self->attachView();
        if (self->synth) self->synth->publishing.store(true);
        // Each tick of the host timer, at the interval for kEditorFrameRate, runs one window frame
        // through runEditorFrame.
        self->frameTicker.start(self->host, static_cast<uint32_t>(kq::frameTimerIntervalMs(
                                                RovovClapPlugin::kEditorFrameRate)),
                                [self] { self->runEditorFrame(); });
        return true;
    }
    catch (...)
    {
        // A throw stops the ticker and any new window and forgets the parent, leaving the view for
        // a later set_parent or destroy.
        self->frameTicker.stop();
        if (self->window) kq::PlatformWindow::stop(self->window);
        self->parentWindow = 0;
        return false;
    }
}

bool guiSetTransient(const clap_plugin_t* p, const clap_window_t* record)
{
    return RovovClapPlugin::fromClap(p) && record;
}

void guiSuggestTitle(const clap_plugin_t*, const char*) {}

bool guiShow(const clap_plugin_t* p)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return true;
    try
    {
        // attachView does nothing before a window exists or once the view is attached, so show can
        // be called repeatedly.
        self->attachView();
    }
    catch (...)
    {
        return false;
    }
    if (self->synth) self->synth->publishing.store(true);
    return true;
}

bool guiHide(const clap_plugin_t* p)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    // Hiding keeps the window and the view; only publishing stops.
    if (self && self->synth) self->synth->publishing.store(false);
    return true;
}

} // namespace

const clap_plugin_gui_t kGuiExtension = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,       guiDestroy,      guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,  guiShow,         guiHide};

// ---- the instance's editor operations ----

kq::Vec2 RovovClapPlugin::logicalGuiSize() const
{
    // Without a view, the stored pixel numbers are returned as they are.
    if (!view) return kq::Vec2(static_cast<float>(guiWidth), static_cast<float>(guiHeight));
    // Sources are tried in order: a pending host size; then the stored "view_size" when it has two
    // positive numbers, constrained by the view; then the default of grid units times pixels per
    // unit, such as 16 by 10 units at 50 giving 800 by 500.
    if (hasPendingSize) return pendingSize;
    if (synth)
    {
        const kq::Value& size = synth->params.getRealValue(viewSizePath());
        if (size.getType() == kq::Value::kFloatArray)
        {
            const std::vector<float> v = size.getFloatVector();
            if (v.size() >= 2 && v[0] > 0.f && v[1] > 0.f) return view->constrainSize(kq::Vec2(v[0], v[1]));
        }
    }
    const float unit = static_cast<float>(view->defaultPixelsPerUnit);
    return kq::Vec2(view->gridUnits.x() * unit, view->gridUnits.y() * unit);
}

void RovovClapPlugin::requestGuiResize(kq::Vec2 logicalSize, bool force)
{
    if (!host) return;
    const uint32_t width = truncatedPixels(displayScale, logicalSize.x());
    const uint32_t height = truncatedPixels(displayScale, logicalSize.y());
    // A zero pixel size, from a bad scale or a bad size, is never sent.
    if (width == 0 || height == 0) return;
    // Without force, a size equal to the last one the host set is not asked for again.
    if (!force && width == guiWidth && height == guiHeight) return;
    if (isMainThread())
    {
        requestHostGuiResize(width, height);
        return;
    }
    // Off the main thread, the request is stored for a main-thread callback. The flag is written
    // after both numbers, and a newer request overwrites an older one.
    requestedWidth.exchange(width);
    requestedHeight.exchange(height);
    resizeRequested.exchange(true);
    if (host->request_callback) host->request_callback(host);
}

void RovovClapPlugin::requestHostGuiResize(uint32_t width, uint32_t height)
{
    // Nothing is sent without the host's GUI extension or when either side is zero.
    if (!host || !host->get_extension || width == 0 || height == 0) return;
    const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
    if (gui && gui->request_resize) gui->request_resize(host, width, height);
}

void RovovClapPlugin::onViewResizeRequest(uint32_t width, uint32_t height, bool force)
{
    if (!view) return;
    // The view's numbers are treated as logical and constrained before conversion to pixels.
    requestGuiResize(view->constrainSize(kq::Vec2(static_cast<float>(width), static_cast<float>(height))), force);
}

void RovovClapPlugin::attachView()
{
    // Requires a window, a view and a synth, and runs once until destroyEditor clears
    // viewAttached.
    if (!window || !view || viewAttached || !synth) return;
    view->makeWidgets();
    view->subscribeWidgetSignals(synth->params);
    view->initialize();
    // The client size is read before a pending host size overrides it, and the pending size also
    // goes to the host so that both agree.
    window->updateClientSize();
    if (hasPendingSize)
    {
        window->setSize(std::trunc(pendingSize.x()), std::trunc(pendingSize.y()));
        requestGuiResize(pendingSize, false);
        hasPendingSize = false;
    }
    view->startTimer();
    // Parameters are broadcast after the widgets have subscribed, so the new widgets receive the
    // current values.
    synth->broadcastParams();
    viewAttached = true;
}

void RovovClapPlugin::runEditorFrame()
{
    if (window) window->tick();
}

void RovovClapPlugin::destroyEditor()
{
    // Teardown order matters: the ticker stops first so that no frame draws during teardown, and
    // the widget log is reset while the view still exists.
    frameTicker.stop();
    if (view) kq::setWidgetLog({});
    // From here no push of the engine's listener reaches the view.
    editorMailbox.detach();
    if (window) kq::PlatformWindow::detachClient(*window);
    {
        std::lock_guard<std::mutex> lock(mainThreadCallsMutex);
        // Queued main-thread calls are dropped under their lock before the view goes.
        mainThreadCalls.clear();
    }
    if (view)
    {
        // The view's timer and drawing resources are stopped and freed before the view is released
        // and the window stopped.
        view->stopTimer();
        view->clearResources();
    }
    view.reset();
    kq::PlatformWindow::stop(window);
    // The parent, the attach flag and the pending size are reset so that the next create starts
    // fresh.
    parentWindow = 0;
    viewAttached = false;
    hasPendingSize = false;
    stateWatch.setGestureOpen(false); // a gesture cut off by the closing ends with it
    if (synth) synth->publishing.store(false);
}
