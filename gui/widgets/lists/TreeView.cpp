/*
 * Shows one folder of a FileCollection as a scrollable list of rows, under a header that holds a
 * back triangle and the folder's path. buildRows fills the rows from the collection's file tree
 * for folderPath and marks the row that matches valuePath. setupParams rebuilds the rows and the
 * title, then scrolls to the value; setFolder and goOut navigate, driven by "do" messages, clicks,
 * or a "set_param" that moves to the value's folder. The scroll state (scroll in grid units, plus
 * kinetic's overscroll in pixels) is changed by the wheel, thumb drags and track presses, advanced
 * by animate and read by draw. Clicking a folder row enters it and sends do/go_in; clicking a file
 * row sends view/set_param with the row's path.
 */
#include "gui/widgets/lists/TreeView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nanovg.h"

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "core/text/TextOrder.h"
#include "core/text/TextUtils.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"

using namespace kq;

namespace
{

// Limits for kinetic: flings are capped at 20000 px/s, and the spring constant also drives the
// bounce back from overscroll in wheel and animate.
constexpr float kMaxFlingSpeed = 20000.f; // pixels per second
// A notched wheel event starts a 250 ms countdown. Once 80 ms have passed since the last event, a
// velocity of at least 150 px/s turns the burst into a fling; if the countdown runs out first,
// scrolling stops. For example, with 16 ms frames the countdown reaches 170 after 80 ms, and 250 -
// 170 = 80 allows the fling.
constexpr int kWheelBurstMs = 250;        // a wheel burst ends this long after its last event
constexpr int kWheelFlingDelayMs = 80;    // a burst continues as a fling this long after it
constexpr float kWheelFlingMinSpeed = 150.f; // pixels per second
constexpr float kSpringConstant = 20.f;
// One wheel notch scrolls three rows.
constexpr float kRowsPerNotch = 3.f;
const char* const kEllipsis = "\xE2\x80\xA6"; // U+2026

// Every element cleaned (a stray byte becomes U+FFFD): the names as the collection keys them.
TextPath cleaned(const TextPath& path)
{
    // Applied to every path before it is looked up in the file tree, so raw names and cleaned
    // names reach the same node.
    TextPath out;
    for (const Text& element : path)
        out.append(cleanUTF8(element));
    return out;
}

// The form in which a row and a wanted path are compared.
TextPath matchForm(const TextPath& path)
{
    // Rows and wanted paths compare without file extension, so a value that differs from a row
    // only in its extension still matches it.
    return stripExtension(cleaned(path));
}

NVGcolor themeColor(const DrawContext& context, const char* key, NVGcolor fallback)
{
    // With no theme, or when the key does not hold a float array, the fallback colour is used.
    if (!context.drawingProperties) return fallback;
    const Value& v = context.drawingProperties->valueAt(key);
    return v.getType() == Value::kFloatArray ? colorFromValue(v) : fallback;
}

NVGcolor withAlpha(NVGcolor c, float factor)
{
    c.a *= factor;
    return c;
}

float advanceOf(NVGcontext* vg, const Text& text)
{
    // Horizontal advance at the current font settings; the caller must set the face and size
    // first.
    return nvgTextBounds(vg, 0.f, 0.f, text.getText(), text.getText() + text.lengthInBytes(),
                         nullptr);
}

// The composed text as it fits maxWidth at the current font settings: whole when it fits,
// else cut at the end (or, with fromStart, at the start) and marked with an ellipsis.
Text fitWithEllipsis(NVGcontext* vg, const Text& composed, float maxWidth, bool fromStart)
{
    // Text that already fits comes back unchanged; otherwise the cut works on code points, not
    // bytes, so no UTF-8 sequence is split.
    if (advanceOf(vg, composed) <= maxWidth) return composed;
    const std::vector<char32_t> points = textToCodePoints(composed);
    // The longest kept part that fits, found by halving.
    size_t low = 0, high = points.size();
    auto candidate = [&](size_t keep)
    {
        std::vector<char32_t> part;
        // With fromStart the last keep points are kept and the ellipsis goes in front, so the end
        // of a long path stays visible.
        if (fromStart)
            part.assign(points.end() - static_cast<std::ptrdiff_t>(keep), points.end());
        else
            part.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(keep));
        const Text body = codePointsToText(std::move(part));
        return fromStart ? concat2(Text(kEllipsis), body) : concat2(body, Text(kEllipsis));
    };
    // Binary search: candidate(low) is kept as fitting and high only shrinks past lengths that do
    // not fit; mid rounds up so that low = mid always advances. Example: with 10 points of which 6
    // fit, the search goes 5 fits, 8 no, 6 fits, 7 no, and keeps 6. If not even the ellipsis alone
    // fits, low stays 0 and the ellipsis alone is returned.
    while (low < high)
    {
        const size_t mid = (low + high + 1) / 2;
        if (advanceOf(vg, candidate(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return candidate(low);
}

// The label as it fits, refitted when the width, size or font changed.
const Text& fitted(NVGcontext* vg, TreeView::FittedLabel& label, float maxWidth, float size,
                   int font, bool fromStart)
{
    // A cache: the fit is recomputed only when the width, the size or the font id changes. A
    // change of full alone does not refit, which is why setupParams replaces the whole title and
    // buildRows builds fresh rows.
    if (label.width != maxWidth || label.size != size || label.font != font)
    {
        label.shown = fitWithEllipsis(vg, label.full, maxWidth, fromStart);
        label.width = maxWidth;
        label.size = size;
        label.font = font;
    }
    return label.shown;
}

// One line at the point rounded to whole pixels, left and top aligned (the text is composed).
void drawLine(NVGcontext* vg, float x, float y, const Text& text)
{
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    // The position is rounded, so each line starts on a whole pixel.
    nvgText(vg, std::round(x), std::round(y), text.getText(), text.getText() + text.lengthInBytes());
}

// The folder at the key path still exists on disk. Its real path (names as on disk) is the
// leading part of the full path of the first file below it.
bool folderOnDisk(const FileTree& tree, const TextPath& keys, size_t rootElements)
{
    // The keys are cleaned names, which can differ from the names on disk. The real folder path is
    // therefore taken as the first rootElements + keys.size() elements of the first file below it.
    // Example: root /data/Samples (2 elements), keys Bass/Deep and first file
    // /data/Samples/Bass/Deep/a.wav give /data/Samples/Bass/Deep.
    const FileTree* node = tree.findNode(keys);
    if (!node) return false;
    const FileTree::ConstIterator first(node);
    if (first.atEnd()) return true; // no file below: nothing to check against
    const TextPath& full = **first;
    TextPath real;
    // An absolute file path gives an absolute folder path.
    real.setRoot(full.hasRoot());
    for (size_t i = 0; i < rootElements + keys.size() && i < full.size(); ++i)
        real.append(full[i]);
    return isDirectory(real);
}

bool inside(Vec2 p, float x, float y, float w, float h)
{
    return p.x() >= x && p.x() < x + w && p.y() >= y && p.y() < y + h;
}

} // namespace

TreeView::TreeView(const std::vector<NamedValue>& properties) : Widget(properties)
{
    // Fling and spring limits for every kinetic movement of this view.
    kinetic.maxSpeed = kMaxFlingSpeed;
    kinetic.springConstant = kSpringConstant;
}

TreeView::TreeView(std::initializer_list<NamedValue> properties)
    : TreeView(std::vector<NamedValue>(properties))
{
}

TreeView::~TreeView() = default;

// ---- rows ----

void TreeView::setCollection(FileCollection* c)
{
    // Only stores the pointer; the rows change at the next setupParams or setFolder.
    collection = c;
}

void TreeView::buildRows(const TextPath& folder)
{
    // Reset first, so every early return below leaves an empty list, no marked row and the right
    // missing flags.
    rows.clear();
    folderMissing = false;
    rootMissing = false;
    markedRow = -1;
    if (!collection) return;
    // A missing root sets both flags, and draw then names the root as the missing place.
    if (!collection->rootExists())
    {
        folderMissing = true;
        rootMissing = true;
        return;
    }
    const FileTree& tree = collection->getFileTree();
    auto it = tree.cbegin();
    // seekChildren moves the iterator to the folder's first child; it fails when the tree has no
    // such key path.
    if (!it.seekChildren(cleaned(folder)))
    {
        // The folder is gone (or never held a file): its lines say "folder not found".
        folderMissing = true;
        return;
    }
    // The root itself (an empty folder path) has no disk check here, since rootExists covered it.
    if (!folder.empty() && !folderOnDisk(tree, cleaned(folder), collection->getRoot().size()))
    {
        // Gone since the last scan: shown as missing until the owner rescans.
        folderMissing = true;
        return;
    }
    for (; !it.atLevelEnd(); it.nextSibling())
    {
        const FileTree& node = it.getCurrentNode();
        Row row;
        // Nodes without a file are folders and keep their key path. A file row takes its real
        // names from the file's full path after the root elements. Example: root of 2 elements and
        // full path /data/Samples/Bass/a.wav give Bass/a.wav.
        row.isFolder = node.getFile() == nullptr;
        if (row.isFolder)
        {
            row.path = it.getCurrentPath();
        }
        else
        {
            // The file's real names below the root (equal to the keys for decodable names).
            const TextPath& full = *node.getFile();
            for (size_t i = collection->getRoot().size(); i < full.size(); ++i)
                row.path.append(full[i]);
        }
        // Composed once here; fitted to the width later, in draw.
        row.label.full = composeCombiningMarks(rowLabel(row));
        rows.push_back(std::move(row));
    }
    // Only a file row gets the mark; a value that names a folder row marks nothing.
    markedRow = findRow(valuePath);
    if (markedRow >= 0 && rows[static_cast<size_t>(markedRow)].isFolder) markedRow = -1;
}

int TreeView::findRow(const TextPath& path) const
{
    // An empty path marks nothing. The search is linear, and the first row in match form wins.
    if (path.empty()) return -1;
    const TextPath wanted = matchForm(path);
    for (size_t i = 0; i < rows.size(); ++i)
        if (matchForm(rows[i].path) == wanted) return static_cast<int>(i);
    return -1;
}

Text TreeView::rowLabel(const Row& row)
{
    // The name is cleaned because file rows hold real names, which may contain stray bytes.
    // Folders show their full name; files show theirs without extension.
    const Text name = cleanUTF8(row.path.last());
    return row.isFolder ? name : stripFileExtension(name);
}

void TreeView::setupParams()
{
    // The rows come first, because scrollToItem below needs them and the metrics built from them.
    // The title is reset to drop its cached fit and is shown with a leading "/".
    buildRows(folderPath);
    title = FittedLabel();
    title.full = composeCombiningMarks(concat2(Text("/"), cleanUTF8(folderPath.toText('/'))));
    atRoot = folderPath.empty();
    setIntProperty("at_root", atRoot ? 1 : 0);
    scrollToItem(valuePath);
}

void TreeView::setFolder(const TextPath& folder)
{
    // Compared in cleaned form, so the same folder given raw or cleaned does not reset the scroll.
    const TextPath wanted = cleaned(folder);
    if (wanted == folderPath) return;
    folderPath = wanted;
    // Scroll starts at the top of the new folder; setupParams may then centre it on the value. The
    // scrolling is stopped after this, so a running fling does not carry into the new folder.
    scroll = 0.f;
    setupParams();
    stopScrolling();
    dirty = true;
}

bool TreeView::goOut()
{
    if (atRoot) return false;
    // The folder being left is kept, so that once in the parent its row is scrolled into view. At
    // the root nothing happens and false tells the caller to send nothing.
    const TextPath left = folderPath;
    setFolder(left.parent());
    scrollToItem(left);
    return true;
}

void TreeView::stopScrolling()
{
    kinetic.stop();
    // A countdown of -1 means that no wheel burst is running.
    wheelCountdown = -1;
}

// ---- metrics and scrolling ----

TreeView::Metrics TreeView::getMetrics() const
{
    // Everything is in grid units. Example: text_size 0.125 and height 2 with 20 rows give row
    // 0.175, header 0.20625, content 3.5, list 1.79375, maxScroll 1.70625 and a thumb of
    // 1.79375²/3.5 ≈ 0.919.
    Metrics m;
    const Rect bounds = getBoundsProperty(*this);
    const float textSize = floatAt("text_size", 0.125f);
    m.width = bounds.width();
    m.height = bounds.height();
    m.rowHeight = 1.4f * textSize;
    m.headerHeight = 1.65f * textSize;
    m.contentHeight = static_cast<float>(rows.size()) * m.rowHeight;
    m.listHeight = m.height - m.headerHeight;
    m.maxScroll = std::max(0.f, m.contentHeight - m.listHeight);
    // The scroll bar, and the width it takes from the list, exist only when has_scroll is not
    // false, there are rows, and the content is taller than the list.
    m.hasScroll = boolAt("has_scroll", true) && !rows.empty() && m.maxScroll > 0.f;
    m.listWidth = m.hasScroll ? m.width - kScrollBarWidth : m.width;
    m.thumbHeight = m.contentHeight > 0.f ? m.listHeight * m.listHeight / m.contentHeight : 0.f;
    return m;
}

bool TreeView::isItemVisible(const TextPath& path) const
{
    const int i = findRow(path);
    if (i < 0) return false;
    const Metrics m = getMetrics();
    // Visible means the whole row lies inside the list window; a partly shown row counts as
    // hidden.
    const float top = static_cast<float>(i) * m.rowHeight;
    return top >= scroll && top + m.rowHeight <= scroll + m.listHeight;
}

void TreeView::scrollToItem(const TextPath& path)
{
    const int i = findRow(path);
    if (i < 0) return;
    const Metrics m = getMetrics();
    // Puts the middle of the row at the middle of the list, clamped to the scroll range. Example:
    // row 2 with the metrics above gives 0.4375 - 0.896875 < 0, so scroll becomes 0.
    const float centred = (static_cast<float>(i) + 0.5f) * m.rowHeight - m.listHeight * 0.5f;
    scroll = std::clamp(centred, 0.f, m.maxScroll);
    dirty = true;
}

void TreeView::applyScroll(float delta, const Metrics& m, float u)
{
    // delta is in pixels. While overscrolled, it first goes through addWheelSample. The position
    // is clamped to [0, u·maxScroll], and the part beyond is handed to kinetic as overscroll.
    // Example: u 100, scroll 1.7 and delta 5 give 175, clamped to 170.625, so 4.375 px are
    // accumulated.
    if (kinetic.overscroll != 0.f) delta = kinetic.addWheelSample(delta);
    const float position = u * scroll + delta;
    const float clamped = std::clamp(position, 0.f, u * m.maxScroll);
    scroll = u > 0.f ? clamped / u : 0.f;
    const float excess = position - clamped;
    if (excess != 0.f) kinetic.accumulateWheel(excess);
    dirty = true;
}

float TreeView::thumbTop(const Metrics& m, float u) const
{
    // With no scroll range the thumb sits at the header. Otherwise scroll 0..maxScroll maps onto
    // header..header+travel, and the overscroll, converted to grid units, moves the thumb with the
    // bounce.
    if (m.maxScroll <= 0.f) return m.headerHeight;
    const float band = u > 0.f ? kinetic.overscroll / u : 0.f;
    return m.headerHeight + (band + scroll) / m.maxScroll * (m.listHeight - m.thumbHeight);
}

int TreeView::rowAt(const Metrics& m, float localY) const
{
    if (m.rowHeight <= 0.f) return -1;
    // localY is in grid units from the top of the bounds. Above the list the result is -1; below
    // the last row the index is past rows.size(), and callers check for that.
    const float index = (localY - m.headerHeight + scroll) / m.rowHeight;
    return index < 0.f ? -1 : static_cast<int>(index);
}

MessageList TreeView::wheel(const GUIEvent& event, const Metrics& m, float u)
{
    // hasScroll is the value cached by the last event or animate; without a scroll range the wheel
    // does nothing.
    if (!hasScroll) return {};
    const float amount = event.delta.y();
    // Untracked input (notches, or precise deltas without phases) scrolls at once. A notch unit
    // becomes rowHeight × 3 × u pixels; example: delta 1, row 0.175 and u 100 give 52.5 px, so
    // scroll falls by 0.525. The drag sample feeds the velocity that animate may turn into a burst
    // fling.
    const bool tracked = event.preciseDeltas && (event.scrollPhase != 0 || event.momentumPhase != 0);
    if (!tracked)
    {
        if (kinetic.state != "inactive"_sym) kinetic.stop();
        const float pixels = event.preciseDeltas ? amount : amount * m.rowHeight * kRowsPerNotch * u;
        if (u > 0.f) scroll = std::clamp(scroll - pixels / u, 0.f, m.maxScroll);
        kinetic.addDragSample(-pixels, event.time);
        wheelCountdown = kWheelBurstMs;
        dirty = true;
        return {};
    }
    // Momentum events are ignored: kinetic makes its own fling after the tracked phase.
    if (event.momentumPhase != 0) return {};
    // Phases 1 and 2 restart tracking and cancel any wheel burst countdown.
    if (event.scrollPhase == 1 || event.scrollPhase == 2)
    {
        kinetic.startTracking();
        wheelCountdown = -1;
    }
    if (amount != 0.f && kinetic.state == "tracking"_sym)
    {
        // Negated, so a positive delta scrolls up, the same as the notched path.
        const float step = kinetic.clampedVelocity(-amount, event.time);
        kinetic.addVelocitySample(step, event.time);
        applyScroll(step, m, u);
    }
    // Phase 5 drops the velocity before settling, so it ends in a spring or a stop, never a fling.
    // Phases 4 and 5 settle: spring back when overscrolled, fling above 1 px/s, otherwise stop.
    if (event.scrollPhase == 5) kinetic.velocity = 0.f;
    if ((event.scrollPhase == 4 || event.scrollPhase == 5) && kinetic.state == "tracking"_sym)
    {
        if (kinetic.overscroll != 0.f)
            kinetic.startSpring(kinetic.overscroll, 0.f, 0.f, kSpringConstant);
        else if (std::fabs(kinetic.velocity) > 1.f)
            kinetic.startFling(kinetic.velocity, 1.f);
        else
            kinetic.stop();
        dirty = true;
    }
    return {};
}

MessageList TreeView::animate(int milliseconds, DrawContext context)
{
    const float u = context.coordinates.pixelsPerGridUnit;
    // kinetic's clock moves only through animate. Scroll is clamped again because rows or bounds
    // may have shrunk maxScroll since the last frame.
    kinetic.now += milliseconds;
    const Metrics m = getMetrics();
    hasScroll = m.hasScroll;
    const float clamped = std::clamp(scroll, 0.f, m.maxScroll);
    if (clamped != scroll)
    {
        scroll = clamped;
        dirty = true;
    }
    if (wheelCountdown >= 0)
    {
        // See the wheel burst constants: the fling test runs before the countdown check, so a fast
        // burst flings even on the frame on which its countdown would run out.
        wheelCountdown -= milliseconds;
        if (kWheelBurstMs - wheelCountdown >= kWheelFlingDelayMs &&
            std::fabs(kinetic.velocity) >= kWheelFlingMinSpeed)
        {
            wheelCountdown = -1;
            kinetic.startFling(kinetic.velocity, 1.f);
        }
        else if (wheelCountdown < 0)
        {
            kinetic.stop();
        }
    }
    // Each fling step goes through applyScroll. Once it pushes past an edge, the fling turns into
    // a spring that starts with the fling's velocity.
    if (kinetic.state == "fling"_sym)
    {
        if (kinetic.flingDone())
        {
            kinetic.stop();
        }
        else
        {
            applyScroll(kinetic.flingStep(), m, u);
            if (kinetic.overscroll != 0.f)
                kinetic.startSpring(kinetic.overscroll, kinetic.flingVelocity(), 0.f, kSpringConstant);
        }
        dirty = true;
    }
    else if (kinetic.state == "spring"_sym)
    {
        // The spring drives the overscroll directly; overscrollTotal is kept in step through
        // kOverscrollDivisor, and the spring stops below 1 px.
        const float offset = kinetic.springPosition();
        kinetic.overscroll = offset;
        kinetic.overscrollTotal = offset * KineticState::kOverscrollDivisor;
        if (std::fabs(offset) < 1.f) kinetic.stop();
        dirty = true;
    }
    return {};
}

// ---- messages and gestures ----

void TreeView::handleMessage(Message message, MessageList* replies)
{
    if (message.address.empty())
    {
        // Messages without an address, and verbs not handled here, are echoed back as replies.
        if (replies) replies->pushCopy(message);
        return;
    }
    const Symbol verb = message.address.first();
    if (verb == "do"_sym)
    {
        // do/set_folder and do/go_out change the view and give no reply.
        const Symbol command = message.address.size() > 1 ? message.address[1] : Symbol();
        if (command == "set_folder"_sym)
            setFolder(TextPath(message.value.getTextValue()));
        else if (command == "go_out"_sym)
            goOut();
        return;
    }
    if (verb == "set_param"_sym)
    {
        // Only a set_param for this view's own parameter moves it; any set_param still reaches
        // Widget below.
        if (message.address.tail() == getParamPath())
        {
            valuePath = TextPath(message.value.getTextValue());
            setFolder(valuePath.parent());
            // Marked again here: setFolder returns early when the folder is unchanged, and then
            // buildRows, which would mark the row, does not run.
            markedRow = findRow(valuePath);
            if (markedRow >= 0 && rows[static_cast<size_t>(markedRow)].isFolder) markedRow = -1;
            // The view scrolls only when the row is not fully shown, so a visible choice keeps the
            // user's scroll position.
            if (!isItemVisible(valuePath))
            {
                scrollToItem(valuePath);
                stopScrolling();
            }
            dirty = true;
        }
        Widget::handleMessage(std::move(message), replies);
        return;
    }
    if (verb == "set_prop"_sym)
    {
        Widget::handleMessage(std::move(message), replies);
        return;
    }
    if (replies) replies->pushCopy(message);
}

MessageList TreeView::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                      DrawContext)
{
    if (!boolAt("enabled", true)) return {};
    const float u = coordinates.pixelsPerGridUnit;
    const Rect bounds = getBoundsProperty(*this);
    // Local grid units from the top-left corner of the bounds.
    const Vec2 p(event.position.x() - bounds.x(), event.position.y() - bounds.y());
    const Metrics m = getMetrics();
    hasScroll = m.hasScroll;

    // Wheel events bypass the press tracking below.
    if (event.type == "scroll"_sym) return wheel(event, m, u);

    // Kept so that the view is marked dirty only when a press state actually changes.
    const bool wasListPressed = listPressed, wasThumbPressed = thumbPressed,
               wasBackPressed = backPressed, wasHighlighted = rowHighlighted;
    const int wasPressedRow = pressedRow;
    MessageList out;
    const float trackX = m.width - kScrollBarWidth;
    const float top = thumbTop(m, u);

    if (event.type == "down"_sym)
    {
        // The back button is a square of header height at the top-left. At the root the press is
        // still taken, but nothing is highlighted.
        if (inside(p, 0.f, 0.f, m.headerHeight, m.headerHeight))
        {
            backPressed = !atRoot;
            out.push_back(Message(Path("ack")));
        }
        else if (inside(p, 0.f, m.headerHeight, m.listWidth, m.listHeight))
        {
            listPressed = true;
            // A press below the last row holds row -1, and the list is still taken as pressed.
            const int row = rowAt(m, p.y());
            // A press below the last row holds no row, so a drag cannot pick up an old one.
            const bool valid = row >= 0 && static_cast<size_t>(row) < rows.size();
            pressedRow = valid ? row : -1;
            rowHighlighted = valid;
            out.push_back(Message(Path("ack")));
        }
        else if (m.hasScroll && inside(p, trackX, top, kScrollBarWidth, m.thumbHeight))
        {
            stopScrolling();
            thumbPressed = true;
            dragStart = p;
            dragStartScroll = scroll;
            dirty = true;
            out.push_back(Message(Path("ack")));
        }
        else if (m.hasScroll && inside(p, trackX, m.headerHeight, kScrollBarWidth, m.listHeight))
        {
            // A press on the track outside the thumb flings one page toward the press: the list
            // height less one row (at least one row), in pixels. Example: 1.79375 - 0.175 =
            // 1.61875 units.
            const float page = std::max(m.listHeight - m.rowHeight, m.rowHeight) * u;
            const float sign = p.y() >= top ? 1.f : -1.f;
            wheelCountdown = -1;
            kinetic.stop();
            kinetic.startFling(flingDistance(page) * sign, 1.f);
            dirty = true;
            out.push_back(Message(Path("ack")));
        }
    }
    else if (event.type == "drag"_sym)
    {
        // The highlight holds only while the pointer stays over the pressed row inside the list.
        rowHighlighted = listPressed && pressedRow >= 0 && rowAt(m, p.y()) == pressedRow &&
                         inside(p, 0.f, m.headerHeight, m.listWidth, m.listHeight);
        if (thumbPressed && m.hasScroll)
        {
            const float travel = m.listHeight - m.thumbHeight;
            if (travel > 0.f)
            {
                // Thumb travel maps linearly onto the scroll range. Example: travel 0.874 and
                // maxScroll 1.706 make a 0.1-unit drag worth about 0.195 of scroll.
                scroll = std::clamp(dragStartScroll + (p.y() - dragStart.y()) / travel * m.maxScroll,
                                    0.f, m.maxScroll);
                dirty = true;
            }
        }
    }
    else if (event.type == "up"_sym)
    {
        if (backPressed)
        {
            backPressed = false;
            // do/go_out is sent only when the release is over the back square and goOut actually
            // moved.
            if (inside(p, 0.f, 0.f, m.headerHeight, m.headerHeight) && goOut())
                out.push_back(Message(Path("do/go_out")));
        }
        else if (inside(p, 0.f, m.headerHeight, m.listWidth, m.listHeight) && rowHighlighted &&
                 rowAt(m, p.y()) == pressedRow && pressedRow >= 0 &&
                 static_cast<size_t>(pressedRow) < rows.size())
        {
            // Copied, because setFolder rebuilds rows and would leave a reference dangling.
            const Row row = rows[static_cast<size_t>(pressedRow)];
            const Text pathText = row.path.toText('/');
            if (row.isFolder)
            {
                setFolder(row.path);
                out.push_back(Message(Path("do/go_in"), Value(pathText)));
            }
            else
            {
                // The value is the path below the collection root, sent as one single gesture.
                out.push_back(Message(Path("view/set_param") + getParamPath(), Value(pathText),
                                      Message::kGestureSingle));
            }
        }
        // Every release clears all press states, whatever was pressed.
        listPressed = false;
        thumbPressed = false;
        rowHighlighted = false;
    }

    if (wasListPressed != listPressed || wasThumbPressed != thumbPressed ||
        wasBackPressed != backPressed || wasHighlighted != rowHighlighted ||
        wasPressedRow != pressedRow)
        dirty = true;
    return out;
}

// ---- drawing ----

void TreeView::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = context.coordinates.pixelsPerGridUnit;
    const Rect local = getLocalPixelBounds(context, *this);
    const float W = local.width(), H = local.height();
    const Metrics m = getMetrics();
    // In pixels. p is the scroll offset including overscroll; d, 1/32 of a grid unit, is the
    // downward shift of a pressed row or back button.
    const float row = m.rowHeight * u;
    const float header = m.headerHeight * u;
    const float textSize = floatAt("text_size", 0.125f) * u;
    const float LW = m.hasScroll ? W - kScrollBarWidth * u : W;
    const float LH = H - header;
    const float commonStroke =
        context.drawingProperties ? context.drawingProperties->floatAt("common_stroke_width", 0.f) : 0.f;
    // stroke_width defaults to the theme's common_stroke_width, and to 0 without a theme.
    const float stroke = floatAt("stroke_width", commonStroke) * u;
    const float p = u * scroll + kinetic.overscroll;
    const float d = u / 32.f;
    const float opacity = floatAt("opacity", 1.f);
    // Lines use the theme's mark; text uses ink, falling back to mark; both are scaled by opacity.
    const NVGcolor mark = themeColor(context, "mark", nvgRGBAf(0, 0, 0, 0));
    const NVGcolor line = withAlpha(mark, opacity);
    const NVGcolor ink = withAlpha(themeColor(context, "ink", mark), opacity);

    if (boolAt("draw_background", false))
    {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, W, H);
        nvgFillColor(vg, themeColor(context, "background", nvgRGBAf(0, 0, 0, 0)));
        nvgFill(vg);
    }

    const Text fontName = textAtOrDefault("font", Text("d_din"));
    // Looked up by hash: nothing is registered while drawing.
    const Path fontPath = Path::hashOnly(fontName.getText(), fontName.lengthInBytes());
    const int font = context.resources ? context.resources->findFontId(fontPath) : -1;
    if (font >= 0)
    {
        nvgSave(vg);
        nvgIntersectScissor(vg, 0, header, LW, LH);
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, textSize);
        nvgTextLetterSpacing(vg, 0.f);
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
        nvgFillColor(vg, ink);
        nvgStrokeColor(vg, ink);
        // Only the rows that can show; the clip cuts the two partly shown.
        const int first = row > 0.f ? std::max(0, static_cast<int>(std::floor(p / row))) : 0;
        for (size_t i = static_cast<size_t>(first); i < rows.size(); ++i)
        {
            float top = static_cast<float>(i) * row + header - p;
            if (top > H) break;
            if (rowHighlighted && static_cast<int>(i) == pressedRow) top += d;
            Row& r = rows[i];
            // Text starts one row-height in, leaving a square for the triangle or dot, and is cut
            // at its end to the list width less that square.
            drawLine(vg, row, top + (row - textSize) / 2.f,
                     fitted(vg, r.label, LW - header, textSize, font, false));
            if (r.isFolder)
            {
                drawGlyphTriangle(vg, Rect(0.f, top, row, row), false);
            }
            else if (static_cast<int>(i) == markedRow)
            {
                // The marked file gets a half-alpha dot; the fill colour goes back to ink for the
                // labels that follow.
                nvgBeginPath(vg);
                nvgCircle(vg, row / 2.f, top + row / 2.f, row / 10.f);
                nvgFillColor(vg, withAlpha(ink, 0.5f));
                nvgFill(vg);
                nvgFillColor(vg, ink);
            }
        }
        nvgRestore(vg);

        if (collection && folderMissing)
        {
            nvgSave(vg);
            nvgIntersectScissor(vg, 0, header, LW, LH);
            nvgFontFaceId(vg, font);
            nvgFillColor(vg, ink);
            const Text missing = textAtOrDefault("missing_folder_text", Text("folder not found"));
            // The root when it is missing, else the folder that vanished below it.
            const TextPath where = rootMissing ? collection->getRoot()
                                               : TextPath::join(collection->getRoot(), folderPath);
            // The vanished folder is shown as a native path on the line under the message, both
            // centred in the list.
            const Text whereText = cleanUTF8(toNativePathText(where));
            const float cx = LW / 2.f, cy = header + LH / 2.f;
            drawTextFitted(vg, missing, cx, cy - row / 2.f, textSize, 0.f, LW - row,
                           NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
            drawTextFitted(vg, whereText, cx, cy + row / 2.f, textSize, 0.f, LW - row,
                           NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
            nvgRestore(vg);
        }
    }

    if (m.hasScroll)
    {
        // The thumb is clipped to the list: the part pushed above the header or below the bottom
        // by overscroll is not drawn.
        float thumbH = m.thumbHeight * u;
        float top = u * thumbTop(m, u);
        if (top < header)
        {
            thumbH -= header - top;
            top = header;
        }
        if (top + thumbH > H) thumbH = H - top;
        if (thumbH > 0.f)
        {
            nvgBeginPath(vg);
            nvgRect(vg, LW, top, kScrollBarWidth * u, thumbH);
            nvgFillColor(vg, thumbPressed ? line : withAlpha(line, 0.33f));
            nvgFill(vg);
        }
        nvgBeginPath(vg);
        nvgMoveTo(vg, LW, header);
        nvgLineTo(vg, LW, H);
        nvgStrokeColor(vg, line);
        nvgStrokeWidth(vg, stroke / 2.f);
        nvgStroke(vg);
    }

    // The back triangle is dimmed at the root and moves down by d while pressed.
    nvgStrokeColor(vg, atRoot ? withAlpha(ink, 0.25f) : ink);
    drawGlyphTriangle(vg, Rect(0.f, (header - row) / 2.f + (backPressed ? d : 0.f), row, row), true);

    if (font >= 0)
    {
        nvgSave(vg);
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, textSize);
        nvgTextLetterSpacing(vg, 0.f);
        nvgFillColor(vg, ink);
        // The title is cut at its start, so the deepest folder names stay visible.
        drawLine(vg, row, (header - textSize) / 2.f, fitted(vg, title, W - row, textSize, font, true));
        nvgRestore(vg);
    }

    // Divider under the header, at half stroke width.
    nvgBeginPath(vg);
    nvgMoveTo(vg, 0, header);
    nvgLineTo(vg, W, header);
    nvgStrokeColor(vg, line);
    nvgStrokeWidth(vg, stroke / 2.f);
    nvgStroke(vg);

    if (boolAt("draw_border", false))
    {
        nvgBeginPath(vg);
        // Inset by half a stroke, so the whole border lies inside the bounds.
        nvgRect(vg, stroke / 2.f, stroke / 2.f, W - stroke, H - stroke);
        nvgStrokeColor(vg, line);
        nvgStrokeWidth(vg, stroke);
        nvgStroke(vg);
    }
}
