/*
 * Keeps the patch cords between registered input and output jack widgets, lets the pointer select
 * them and move their ends, and draws a new cord out of an input jack from "do/drag" messages.
 * Cords are owned by `cords` through unique pointers, with index 0 as the front cord.
 * `grabbedCords` and `mGrabbedPairs` hold raw pointers into that list while a gesture runs. Every
 * edit that can change routing sets `matrixChanged`; animate() then sends the whole matrix, one
 * word per input with one bit per output, flagged so that a drag forms one gesture. A processor
 * update of the same parameter rebuilds every cord from its bits.
 */
#include "product/panels/patcher/Patcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace kq::literals;

namespace
{
constexpr float kEndSize = 0.15f;       // side of a cord end's grab area
constexpr float kHitMargin = 0.075f;    // a press this close to a segment hits the cord
constexpr float kTouchMargin = 0.0625f; // a segment this close to the marquee is touched
constexpr float kMarqueeMargin = 0.01f;
// The run's height comes from the last input: with a height of 2 and 5 input jacks, lastInput 2
// gives 0.25 + 2 × 1.5 / 4 = 1.0.
constexpr float kRunInset = 0.25f; // the run's distance from the strip's edges
constexpr float kEndInset = 0.25f; // how far a plugged end reaches into its jack

const kq::Vec4 kUnpluggedColor{0.9f, 0.9f, 0.9f, 1.f};

// Half-open: the right and bottom edges are outside, so two touching jack rectangles never both
// contain a point.
bool contains(const kq::Rect& r, kq::Vec2 p)
{
    return r.x() <= p.x() && p.x() < r.right() && r.y() <= p.y() && p.y() < r.bottom();
}

// Four floats, r g b a: the same shape as a jack's "color" value, so sourceColor() results can be
// compared with each other.
kq::Value colorValue(const kq::Vec4& c)
{
    return kq::Value({c.r(), c.g(), c.b(), c.a()});
}
} // namespace

Patcher::Patcher(std::initializer_list<kq::NamedValue> properties) : kq::Widget(properties) {}

Patcher::Patcher(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties) {}

Patcher::~Patcher() = default;

// ---- registration and lookups

void Patcher::setInputWidget(int n, kq::Widget* widget)
{
    // Jack numbers start at 1; numbers outside 1..kMaxJacks are ignored. The list grows with null
    // gaps, so every lookup must check for null.
    if (n < 1 || n > kMaxJacks) return;
    if (inputJacks.size() < static_cast<size_t>(n)) inputJacks.resize(n, nullptr);
    inputJacks[n - 1] = widget;
}

void Patcher::setOutputWidget(int n, kq::Widget* widget)
{
    if (n < 1 || n > kMaxJacks) return;
    if (outputJacks.size() < static_cast<size_t>(n)) outputJacks.resize(n, nullptr);
    outputJacks[n - 1] = widget;
}

kq::Widget* Patcher::inputJack(int index) const
{
    // An index of -1 or past the list gives null, which is how an unplugged end reads.
    return index >= 0 && static_cast<size_t>(index) < inputJacks.size() ? inputJacks[index]
                                                                        : nullptr;
}

kq::Widget* Patcher::outputJack(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < outputJacks.size() ? outputJacks[index]
                                                                         : nullptr;
}

kq::Vec2 Patcher::localPoint(kq::Vec2 viewPoint) const
{
    // View coordinates to coordinates local to the Patcher, by subtracting its bounds' origin.
    const kq::Rect b = getBoundsProperty(*this);
    return {viewPoint.x() - b.x(), viewPoint.y() - b.y()};
}

kq::Vec2 Patcher::jackAnchor(const kq::Widget& jack) const
{
    const kq::Rect b = getBoundsProperty(*this);
    const kq::Rect j = getBoundsProperty(jack);
    // A jack in the lower half anchors at its top edge, any other at its bottom edge, so cords
    // leave toward the strip's middle: with the Patcher at y 0 and height 4, a jack centred at y 3
    // uses its top centre.
    const bool belowMiddle = j.y() + j.height() / 2.f >= b.y() + b.height() / 2.f;
    const kq::Vec2 a = belowMiddle ? j.topCenter() : j.bottomCenter();
    return {a.x() - b.x(), a.y() - b.y()};
}

namespace
{
int jackAt(const std::vector<kq::Widget*>& jacks, const kq::Rect& bounds, kq::Vec2 p)
{
    // The local point is turned back into view coordinates to test it against the jacks' own
    // bounds. The first registered jack containing it wins; -1 means none.
    const kq::Vec2 v(p.x() + bounds.x(), p.y() + bounds.y());
    for (size_t i = 0; i < jacks.size(); ++i)
        if (jacks[i] && contains(kq::Widget::getBoundsProperty(*jacks[i]), v))
            return static_cast<int>(i);
    return -1;
}
} // namespace

int Patcher::inputJackAt(kq::Vec2 p) const
{
    return jackAt(inputJacks, getBoundsProperty(*this), p);
}

int Patcher::outputJackAt(kq::Vec2 p) const
{
    return jackAt(outputJacks, getBoundsProperty(*this), p);
}

void Patcher::setHilight(kq::Widget* jack, bool on)
{
    if (!jack) return;
    const int v = on ? 1 : 0;
    const kq::Value& old = jack->valueAt("hilight");
    // Written, and the jack marked dirty, only on a change, so repeated drag events do not redraw
    // the jacks.
    if (old.getType() == kq::Value::kInt && old.getIntValue() == v) return;
    jack->setIntProperty(kq::Path("hilight"), v);
    jack->dirty = true;
}

void Patcher::setHilightColor(kq::Widget* jack, const kq::Value& color)
{
    // Same rule for the colour: an equal value changes nothing.
    if (!jack || jack->valueAt("hilight_color") == color) return;
    jack->setProperty(kq::Path("hilight_color"), color);
    jack->dirty = true;
}

// ---- cord geometry

void Patcher::layoutCord(PatchCord& cord) const
{
    // Four points: down or up from the source end to the run height r, across, then to the
    // destination end.
    const float h = getBoundsProperty(*this).height();
    const float mid = h / 2.f;
    const size_t n = inputJacks.size();
    const float last = static_cast<float>(std::max(cord.lastInput, 0));
    const float level =
        n > 1 ? kRunInset + last * (h - 2.f * kRunInset) / static_cast<float>(n - 1) : kRunInset;

    if (const kq::Widget* j = inputJack(cord.input)) cord.inputPoint = jackAnchor(*j);
    if (const kq::Widget* j = outputJack(cord.output)) cord.outputPoint = jackAnchor(*j);

    const float x0 = cord.inputPoint.x(), y0 = cord.inputPoint.y();
    const float x1 = cord.outputPoint.x(), y1 = cord.outputPoint.y();
    // m is the ends' Manhattan distance. With both ends in the upper half, the run sits at min(m,
    // level): ends at y 0.5 and 0.6 that are 0.3 apart in x give m = 0.4, so the run lies at 0.4
    // when the level is 1. With both ends in the lower half it mirrors from the bottom.
    const float m = std::fabs(x1 - x0) + std::fabs(y1 - y0);
    float r = level;
    if (y0 < mid && y1 < mid)
        r = std::min(m, level);
    else if (y0 > mid && y1 > mid)
        r = std::max(h - m, level);

    cord.points = {{x0, y0}, {x0, r}, {x1, r}, {x1, y1}};
    // Each grab area extends from the end toward the run: a run below the source puts the source's
    // area under it.
    cord.inputEndRect =
        kq::Rect(x0 - kEndSize / 2.f, r > y0 ? y0 : y0 - kEndSize, kEndSize, kEndSize);
    cord.outputEndRect =
        kq::Rect(x1 - kEndSize / 2.f, y1 > r ? y1 - kEndSize : y1, kEndSize, kEndSize);

    // A plugged end reaches 0.25 into its jack, away from the middle; an unplugged end stays at
    // the pointer.
    if (cord.input >= 0) cord.points.front().setY(y0 + (y0 < mid ? -kEndInset : kEndInset));
    if (cord.output >= 0) cord.points.back().setY(y1 + (y1 < mid ? -kEndInset : kEndInset));
}

bool Patcher::setCordEnds(PatchCord& cord, int a, int b)
{
    // Only a changed pair is checked for duplicates. This cord still holds its old pair during the
    // check, so it never matches itself.
    if (a != cord.input || b != cord.output)
    {
        cord.unique = std::none_of(cords.begin(), cords.end(),
                                   [&](const auto& c) { return c->input == a && c->output == b; });
        cord.input = a;
        if (a >= 0) cord.lastInput = a;
        cord.output = b;
        matrixChanged = true;
    }
    if (a < 0) cord.color = kUnpluggedColor;
    layoutCord(cord);
    // True only for a cord that is plugged at both ends and drawn, which is what the callers use
    // to light a jack.
    return cord.input >= 0 && cord.output >= 0 && cord.unique;
}

// ---- the cord list

int Patcher::indexOf(const PatchCord* cord) const
{
    for (size_t i = 0; i < cords.size(); ++i)
        if (cords[i].get() == cord) return static_cast<int>(i);
    return -1;
}

void Patcher::moveToFront(PatchCord* cord)
{
    const int i = indexOf(cord);
    // -1 means absent and 0 means already in front; rotate() keeps the other cords in their order.
    if (i <= 0) return;
    std::rotate(cords.begin(), cords.begin() + i, cords.begin() + i + 1);
}

void Patcher::deleteCord(PatchCord* cord)
{
    // The two grab lists are parallel, so the same index is erased from both. The cord is freed
    // when it leaves `cords`, so every other pointer to it is dropped first.
    for (size_t i = 0; i < grabbedCords.size();)
        if (grabbedCords[i] == cord)
        {
            grabbedCords.erase(grabbedCords.begin() + static_cast<std::ptrdiff_t>(i));
            mGrabbedPairs.erase(mGrabbedPairs.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    if (newCord == cord) newCord = nullptr;
    const int i = indexOf(cord);
    if (i >= 0) cords.erase(cords.begin() + i);
}

void Patcher::dropHiddenDuplicates(int a, int b)
{
    if (a < 0 || b < 0) return;
    // If a drawn cord still joins the pair, nothing goes; otherwise every hidden one does. They
    // are collected first because deleteCord() erases from `cords`.
    const auto joins = [&](const PatchCord& c) { return c.input == a && c.output == b; };
    if (std::any_of(cords.begin(), cords.end(),
                    [&](const auto& c) { return c->unique && joins(*c); }))
        return;
    std::vector<PatchCord*> hidden;
    for (const auto& c : cords)
        if (joins(*c)) hidden.push_back(c.get());
    for (PatchCord* c : hidden)
        deleteCord(c);
    if (!hidden.empty()) matrixChanged = true;
}

void Patcher::clearSelection()
{
    for (auto& c : cords)
        c->selected = false;
    clearHilights();
}

void Patcher::clearHilights()
{
    for (kq::Widget* j : inputJacks)
        setHilight(j, false);
    for (kq::Widget* j : outputJacks)
        setHilight(j, false);
}

kq::Value Patcher::sourceColor(const PatchCord& cord) const
{
    if (const kq::Widget* j = inputJack(cord.input)) return j->valueAt("color");
    return colorValue(kUnpluggedColor);
}

// ---- the matrix

Patcher::Matrix Patcher::matrixWords() const
{
    // Input i sets bit j of word i for output j: input 2 to output 5 sets 0x20 in words[2].
    // Duplicates set the same bit; unplugged cords set none.
    Matrix words{};
    for (const auto& c : cords)
        if (c->input >= 0 && c->output >= 0 && c->input < kMaxJacks && c->output < kMaxJacks)
            words[c->input] |= uint64_t{1} << c->output;
    return words;
}

kq::Value Patcher::matrixValue(const Matrix& words)
{
    uint8_t bytes[kMatrixBytes];
    // Each word is written low byte first at bytes 8i..8i+7.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 8; ++b)
            bytes[8 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return kq::Value(bytes, kMatrixBytes);
}

bool Patcher::readMatrix(const kq::Value& value, Matrix& words)
{
    // Anything but a blob of exactly kMatrixBytes is rejected before `words` is touched.
    if (value.getType() != kq::Value::kBlob || value.getBlobSize() != kMatrixBytes) return false;
    const uint8_t* bytes = value.getBlobData();
    for (size_t i = 0; i < words.size(); ++i)
    {
        uint64_t w = 0;
        for (size_t b = 0; b < 8; ++b)
            w |= uint64_t{bytes[8 * i + b]} << (8 * b);
        words[i] = w;
    }
    return true;
}

void Patcher::rebuild(const Matrix& words)
{
    // Every pointer into the old list goes, including the grab lists and the new cord.
    cords.clear();
    grabbedCords.clear();
    mGrabbedPairs.clear();
    newCord = nullptr;
    // Built back to front: each bit's cord goes in front of the earlier ones.
    for (int i = 0; i < kMaxJacks; ++i)
        for (int j = 0; j < kMaxJacks; ++j)
        {
            if (!(words[i] >> j & 1)) continue;
            cords.push_back(std::make_unique<PatchCord>());
            PatchCord& c = *cords.back();
            const kq::Widget* in = inputJack(i);
            // A cord to a jack that is not registered stays unplugged and
            // pointless: never drawn or hit, and its bit is not sent back.
            if (!in || !outputJack(j)) continue;
            c.input = i;
            c.lastInput = i;
            c.inputPoint = jackAnchor(*in);
            c.output = j;
            layoutCord(c);
        }
    // After the reversal, the cord of the last set bit is at index 0, the front.
    std::reverse(cords.begin(), cords.end());
    // No gesture survives a rebuild: the grabbed cords it refers to are gone.
    dragMode = DragMode::none;
    newCordDragging = false;
    hoverOutput = -1;
    clearHilights();
    dirty = true;
}

// ---- messages

void Patcher::handleMessage(kq::Message message, kq::MessageList* replies)
{
    const kq::Path& a = message.address;
    if (a.empty()) return;
    if (a.first() == "set_param"_sym && a.size() == 2 && a[1] == "patcher_matrix"_sym)
    {
        Matrix words{};
        // Only a value flagged as a processor update is applied; others to this parameter are
        // dropped without reaching the base class.
        if (message.isProcessorUpdate() && readMatrix(message.value, words)) rebuild(words);
        return;
    }
    if (a.first() == "do"_sym)
    {
        // Other "do" addresses are ignored rather than passed on.
        if (a.size() != 2) return;
        if (a[1] == "delete_selected"_sym)
            deleteSelected();
        else if (a[1] == "drag"_sym)
            dragNewCord(localPoint(kq::Vec2::fromValue(message.value)), message.flags);
        return;
    }
    kq::Widget::handleMessage(std::move(message), replies);
}

void Patcher::setupParams()
{
    // Writes the jack counts to stdout at each parameter setup.
    std::printf("Patcher ins:%zu outs:%zu\n", inputJacks.size(), outputJacks.size());
    std::fflush(stdout);
}

void Patcher::deleteSelected()
{
    // Collected first, since deleting while walking `cords` would skip entries.
    std::vector<std::pair<int, int>> pairs;
    std::vector<PatchCord*> doomed;
    for (const auto& c : cords)
        if (c->selected)
        {
            doomed.push_back(c.get());
            pairs.emplace_back(c->input, c->output);
        }
    for (PatchCord* c : doomed)
        deleteCord(c);
    // Every cord a gesture moves is selected: nothing is left to point at.
    if (!doomed.empty()) clearHilights();
    // A hidden duplicate of a deleted cord would keep routing the editor no
    // longer shows.
    for (const auto& [in, out] : pairs)
        dropHiddenDuplicates(in, out);
    // Set even when nothing was selected, so the matrix is sent again anyway.
    matrixChanged = true;
    dirty = true;
}

// ---- a new cord drawn out of an input jack

void Patcher::startCord(int input, kq::Vec2 p)
{
    // inputJackAt() returns only indices of registered, non-null jacks, which this relies on when
    // it reads the jack.
    clearSelection();
    cords.insert(cords.begin(), std::make_unique<PatchCord>());
    PatchCord& c = *cords.front();
    kq::Widget* jack = inputJack(input);
    setHilight(jack, true);
    setHilightColor(jack, jack->valueAt("color"));
    c.input = input;
    c.lastInput = input;
    c.inputPoint = jackAnchor(*jack);
    c.output = -1;
    c.outputPoint = p;
}

void Patcher::dragNewCord(kq::Vec2 p, int flags)
{
    if (flags == kq::Message::kGestureBegin)
    {
        // A press without the release of an earlier one: that cord is
        // finished first, so no half-drawn cord stays behind.
        if (newCord) dragNewCord(p, kq::Message::kGestureEnd);
        newCord = nullptr;
        // A press off every input jack still opens a gesture for animate(), but with no newCord
        // the later moves do nothing.
        const int i = inputJackAt(p);
        if (i >= 0)
        {
            clearSelection();
            startCord(i, p);
            newCord = cords.front().get();
            layoutCord(*newCord);
            newCord->selected = true;
            hoverOutput = -1;
        }
        newCordDragging = true;
    }
    else if (flags == kq::Message::kGestureEnd)
    {
        if (newCord)
        {
            newCord->selected = false;
            setHilight(inputJack(newCord->input), false);
            // The new cord is kept only if it was released over an output and no other cord joins
            // the same pair. Any other release deletes it.
            bool drop = true;
            if (hoverOutput >= 0)
            {
                setHilight(outputJack(hoverOutput), false);
                const PatchCord* nc = newCord;
                drop = std::any_of(cords.begin(), cords.end(),
                                   [&](const auto& c) {
                                       return c.get() != nc && c->input == nc->input &&
                                              c->output == nc->output;
                                   });
            }
            if (drop)
            {
                deleteCord(newCord);
                matrixChanged = true;
            }
        }
        newCord = nullptr;
        hoverOutput = -1;
        newCordDragging = false;
        // A matrix sent during the drag is followed by one more send that closes the gesture.
        if (gestureOpen) matrixChanged = true;
    }
    else if (newCord)
    {
        // hoverOutput records the jack under the pointer even when the pair is a duplicate. The
        // release then drops the cord, and the jack stays unlit.
        const int k = outputJackAt(p);
        hoverOutput = k;
        newCord->outputPoint = p;
        kq::Widget* lit = nullptr;
        if (setCordEnds(*newCord, newCord->input, k) && k >= 0)
        {
            lit = outputJack(k);
            setHilight(lit, true);
            setHilightColor(lit, sourceColor(*newCord));
            newCord->selected = true;
        }
        for (kq::Widget* j : outputJacks)
            if (j != lit) setHilight(j, false);
    }
    dirty = true;
}

// ---- pointer editing on the strip

kq::MessageList Patcher::processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent event,
                                         kq::DrawContext)
{
    kq::MessageList out;
    // While disabled no event is handled and no acknowledgement is returned; otherwise every event
    // gets one.
    if (!boolAt(kq::Path::hashOnly("enabled"), true)) return out;
    const kq::Vec2 p = localPoint(event.position);
    const bool shift = (event.modifiers & kq::GUIEvent::kShift) != 0;
    if (event.type == "down"_sym)
        mouseDown(p, shift);
    else if (event.type == "drag"_sym)
        mouseDrag(p, shift);
    else if (event.type == "up"_sym)
        mouseUp();
    out.push_back(kq::Message(kq::Path("ack"), kq::Value(), 0));
    return out;
}

void Patcher::mouseDown(kq::Vec2 p, bool shift)
{
    // Hits are in list order, front first. A segment's bounding rectangle grown by kHitMargin
    // counts as the cord.
    std::vector<PatchCord*> hits;
    for (const auto& c : cords)
    {
        const auto& pts = c->points;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (contains(kq::grow(kq::Rect(pts[i], pts[i + 1]), kHitMargin), p))
            {
                hits.push_back(c.get());
                break;
            }
    }
    const auto selectedHits =
        std::count_if(hits.begin(), hits.end(), [](const PatchCord* c) { return c->selected; });

    // A press begins a new gesture, whatever a lost release left behind.
    dragMode = DragMode::none;
    grabbedCords.clear();
    mGrabbedPairs.clear();
    if (!shift)
    {
        // Every selected cord with an end under the press is grabbed, so selected cords sharing a
        // jack move together.
        for (const auto& c : cords)
        {
            if (!c->selected) continue;
            if (contains(c->inputEndRect, p))
            {
                grabbedCords.push_back(c.get());
                dragMode = DragMode::inputEnds;
            }
            else if (contains(c->outputEndRect, p))
            {
                grabbedCords.push_back(c.get());
                dragMode = DragMode::outputEnds;
            }
        }
        // With no selected end there, one cord's end is grabbed, found from the back of the list.
        if (grabbedCords.empty())
            for (auto it = cords.rbegin(); it != cords.rend(); ++it)
            {
                PatchCord* c = it->get();
                if (contains(c->inputEndRect, p))
                    dragMode = DragMode::inputEnds;
                else if (contains(c->outputEndRect, p))
                    dragMode = DragMode::outputEnds;
                else
                    continue;
                grabbedCords.push_back(c);
                break;
            }
    }

    if (!grabbedCords.empty())
    {
        // The selection becomes exactly the grabbed cords, and their old pairs are kept for the
        // duplicate cleanup at release.
        clearSelection();
        for (PatchCord* c : grabbedCords)
        {
            c->selected = true;
            mGrabbedPairs.emplace_back(c->input, c->output);
        }
        grabPoint = currentPoint = p;
    }
    else if (!hits.empty())
    {
        PatchCord* b = hits.front();
        // Repeated clicks cycle through overlapping cords A, B, C (front to back). The first
        // selects A. The second sees one selected hit and picks the rearmost unselected one, C,
        // giving C A B. The third picks B.
        if (!shift && selectedHits == 1)
        {
            for (auto it = hits.rbegin(); it != hits.rend(); ++it)
                if (!(*it)->selected)
                {
                    b = *it;
                    break;
                }
        }
        else if (!shift && selectedHits >= 2)
            b = *std::find_if(hits.begin(), hits.end(),
                              [](const PatchCord* c) { return c->selected; });
        // With two or more selected hits, the selection collapses to the first of them. Shift
        // toggles only the front hit.
        moveToFront(b);
        if (shift)
            b->selected = !b->selected;
        else
        {
            clearSelection();
            b->selected = true;
        }
    }
    else
    {
        if (!shift) clearSelection();
        // A press on empty strip starts a marquee; without shift it clears the selection first.
        dragMode = DragMode::marquee;
        anchorPoint = currentPoint = p;
    }
    dirty = true;
}

void Patcher::mouseDrag(kq::Vec2 p, bool shift)
{
    currentPoint = p;
    switch (dragMode)
    {
    case DragMode::marquee:
    {
        // A cord is touched when any segment's grown rectangle meets the grown marquee. Without
        // shift the selection is recomputed at each move; with shift it only grows during the
        // drag.
        const kq::Rect m = kq::grow(kq::Rect(anchorPoint, currentPoint), kMarqueeMargin);
        if (!shift) clearSelection();
        for (auto& c : cords)
        {
            bool touched = false;
            const auto& pts = c->points;
            for (size_t i = 0; i + 1 < pts.size() && !touched; ++i)
                touched =
                    kq::rectsIntersect(kq::grow(kq::Rect(pts[i], pts[i + 1]), kTouchMargin), m);
            if (shift)
                c->selected = c->selected || touched;
            else
                c->selected = touched;
        }
        break;
    }
    case DragMode::inputEnds:
    {
        // Every grabbed source end follows the pointer; off every jack, k is -1 and the cords
        // become unplugged. A jack is lit if any cord connects uniquely.
        const int k = inputJackAt(p);
        bool connected = false;
        for (PatchCord* c : grabbedCords)
        {
            c->inputPoint = p;
            connected = setCordEnds(*c, k, c->output) || connected;
        }
        kq::Widget* lit = connected ? inputJack(k) : nullptr;
        setHilight(lit, true);
        for (kq::Widget* j : inputJacks)
            if (j != lit) setHilight(j, false);
        break;
    }
    case DragMode::outputEnds:
    {
        const int k = outputJackAt(p);
        bool connected = false;
        for (PatchCord* c : grabbedCords)
        {
            c->outputPoint = p;
            connected = setCordEnds(*c, c->input, k) || connected;
        }
        kq::Widget* lit = connected ? outputJack(k) : nullptr;
        if (lit)
        {
            setHilight(lit, true);
            // The lit jack shows the grabbed cords' shared source colour, or the unplugged colour
            // when their sources differ.
            kq::Value color = sourceColor(*grabbedCords.front());
            for (const PatchCord* c : grabbedCords)
                if (sourceColor(*c) != color)
                {
                    color = colorValue(kUnpluggedColor);
                    break;
                }
            setHilightColor(lit, color);
        }
        for (kq::Widget* j : outputJacks)
            if (j != lit) setHilight(j, false);
        break;
    }
    case DragMode::none:
        break;
    }
    dirty = true;
}

void Patcher::mouseUp()
{
    const bool endsMoved = dragMode == DragMode::inputEnds || dragMode == DragMode::outputEnds;
    // A press on an end that never moved it changes nothing.
    if (endsMoved && currentPoint != grabPoint)
    {
        clearHilights();
        const bool sources = dragMode == DragMode::inputEnds;
        std::vector<PatchCord*> dropped;
        for (PatchCord* c : grabbedCords)
            if ((sources ? c->input : c->output) < 0) dropped.push_back(c);
        for (PatchCord* c : dropped)
            deleteCord(c);
        if (!dropped.empty()) matrixChanged = true;
        // The pairs the grabbed cords left, deleted or re-plugged: a hidden
        // duplicate there would be routing the editor no longer shows.
        const auto pairs = mGrabbedPairs;
        for (const auto& [in, out] : pairs)
            dropHiddenDuplicates(in, out);
    }
    dragMode = DragMode::none;
    grabbedCords.clear();
    mGrabbedPairs.clear();
    // Closes a gesture that animate() opened during the drag.
    if (gestureOpen) matrixChanged = true;
    dirty = true;
}

// ---- sending

kq::MessageList Patcher::animate(int, kq::DrawContext)
{
    kq::MessageList out;
    if (!matrixChanged) return out;
    // At most one message per call, only after a change. During a drag the first message opens a
    // gesture and later ones carry 0; afterwards the next one closes it, or stands alone if none
    // was open.
    int flags;
    if (newCordDragging || dragMode != DragMode::none)
    {
        flags = gestureOpen ? 0 : kq::Message::kGestureBegin;
        gestureOpen = true;
    }
    else
    {
        flags = gestureOpen ? kq::Message::kGestureEnd : kq::Message::kGestureSingle;
        gestureOpen = false;
    }
    out.push_back(
        kq::Message(kq::Path("set_param/patcher_matrix"), matrixValue(matrixWords()), flags));
    matrixChanged = false;
    return out;
}
