#pragma once

// The app view bound to an engine inside a CLAP plug-in: it keeps the engine
// (not owned; the engine outlives the view) and the callback through which
// the editor asks the host for a new size, supplies the app view's resource,
// resize, size-request and redraw operations, and begins every frame step by
// delivering the engine's published signals to the widgets subscribed to them.
// The product's main view derives from it.
// [main-thread] every operation.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Value.h"
#include "dsp/signal/SignalMonitor.h"
#include "gui/framework/app/AppView.h"
#include "synth/processor/PublishedSignalTree.h"

namespace kq
{

template <class SynthT> class CLAPView : public AppView
{
public:
    // Width and height in pixels, and whether to ask even when the size equals
    // the one last given to the host.
    using HostResizeCallback = std::function<void(uint32_t, uint32_t, bool)>;

    explicit CLAPView(SynthT* engine) : synth(engine)
    {
        minPixelsPerUnit = 30;
        defaultPixelsPerUnit = 60;
        maxPixelsPerUnit = 240;
        gridUnits = Vec2(10.f, 4.f);
        fixedRatio = true;
    }
    ~CLAPView() override { destroyParts(); }

    // Frees fonts, images, SVG images, layers and blobs; GPU objects only while
    // their NanoVG context is live. The drawing properties stay.
    void clearResources() override { resources.clearStores(); }

    // Every widget at any depth, in walk order, follows the new size.
    void resizeWidgets(DrawContext context) override
    {
        widgets.forEachWidget([&context](Widget& w) { w.resize(context); });
    }

    void requestSize(Vec2 size) override { askHost(size, false); }
    void requestSizeForced(Vec2 size) override { askHost(size, true); }
    void markDirty() override { rootView->setDirty(true); }

    // Signal delivery, then the app view's frame step.
    void onFrame(NVGcontext* vg) override { deliverPublishedSignals(vg); }

    // For every published signal with subscribers, everything the engine
    // wrote since the last frame goes, as one float array (oldest first), to
    // processSignal of each subscriber in index order; then the app view's
    // frame step. A signal without subscribers is never read. Only samples
    // really taken from the ring are delivered: when the ring gives fewer than
    // it announced (the writer overran the reader while it copied), the array
    // is that much shorter.
    void deliverPublishedSignals(NVGcontext* vg)
    {
        if (synth)
        {
            // The signals with subscribers are gathered once per subscription
            // (the published tree is fixed once the engine is built), so an
            // idle frame only asks each of them whether anything is waiting.
            if (mDeliveriesFrom != synth || mDeliveriesFor != signalSubscriptions) gatherDeliveries();
            for (const Delivery& delivery : mDeliveries)
                deliver(delivery);
        }
        AppView::onFrame(vg);
    }

    // The destructor's body: the resize callback is emptied first, so nothing
    // reaches the host while the rest goes away.
    void destroyParts() { hostResizeCallback = nullptr; }

    SynthT* synth;
    HostResizeCallback hostResizeCallback;
    // How the plug-in is hosted (the plug-in layer's HostAdapterKind as int):
    // 0 none; read by the product's view.
    int hostAdapterKind{0};

private:
    // One published signal with subscribers: its name is its path's elements
    // joined by '/'.
    struct Delivery
    {
        SignalMonitor* monitor;
        std::vector<Widget*>* widgets;
        Symbol name;
    };

    void askHost(Vec2 size, bool force)
    {
        if (!hostResizeCallback || !(size.x() > 0.f) || !(size.y() > 0.f)) return;
        hostResizeCallback(static_cast<uint32_t>(size.x()), static_cast<uint32_t>(size.y()), force);
    }

    void gatherDeliveries()
    {
        mDeliveries.clear();
        gatherBelow(synth->publishedSignals, Path());
        mDeliveriesFrom = synth;
        mDeliveriesFor = signalSubscriptions;
    }

    // In the published tree's walk order: a node's own signal, then those
    // below it.
    template <class Node> void gatherBelow(Node& node, const Path& prefix)
    {
        for (auto& [key, child] : node.children())
        {
            Path path = prefix;
            path.append(key);
            if (SignalMonitor* monitor = child.getValue().get())
            {
                std::vector<Widget*>& list = signalWidgets.listAt(path);
                if (!list.empty()) mDeliveries.push_back({monitor, &list, Symbol(pathText(path))});
            }
            gatherBelow(child, path);
        }
    }

    void deliver(const Delivery& delivery)
    {
        SignalMonitor& monitor = *delivery.monitor;
        const size_t waiting = monitor.getReadAvailable();
        if (waiting == 0) return;
        if (mBuffer.size() < waiting) mBuffer.resize(waiting);
        const size_t n = monitor.read(mBuffer.data(), waiting);
        if (n == 0) return;
        Value value;
        value.setData(Value::kFloatArray, mBuffer.data(), n * sizeof(float));
        const std::vector<Widget*>& list = *delivery.widgets;
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i)
        {
            Widget* w = list[i];
            if (i + 1 < count)
                w->processSignal(value, delivery.name);
            else
                w->processSignal(std::move(value), delivery.name);
        }
    }

    std::vector<float> mBuffer; // grows to the largest delivery, then reused
    std::vector<Delivery> mDeliveries;
    const SynthT* mDeliveriesFrom{nullptr};
    uint64_t mDeliveriesFor{0}; // the value of signalSubscriptions they were gathered at
};

} // namespace kq
