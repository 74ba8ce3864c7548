/*
 * A scrolling chooser over a list of items, each a label and a value, tied to one parameter. Items
 * come from a file collection, from the parameter's list description, or from "do/add_item"
 * messages. Message items are inserted in collation order with an insert animation, and later
 * arrivals are queued until it ends. handleMessage updates the model. animate moves the scroller,
 * turns index changes into parameter values and sends them through a throttle that holds a value
 * until kThrottleMs have passed since the last changed send. Messages queued in the outbox are
 * drained after the throttle's output.
 */
#include "gui/widgets/lists/ItemChooser.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "core/params/ParameterProjection.h"
#include "core/text/TextOrder.h"
#include "core/text/TextPath.h"
#include "core/text/TextUtils.h"

using namespace kq;

namespace
{

const Path kUnits("units");
const Path kListItems("listitems");
const Path kNumItems("num_items");
const Path kTest("test");
const Path kSendValuesFromList("send_values_from_list");
const Path kSetParam("set_param");

// The path a text names, the extension of its last element removed.
TextPath comparablePath(const Text& text)
{
    // Example: "pads/kick.wav" and "pads/kick" give the same path and so match.
    return stripExtension(TextPath(text));
}

} // namespace

ItemChooser::ItemChooser(std::initializer_list<NamedValue> properties) : Widget(properties)
{
    // Both constructors share init, so the scroller starts the same way however the chooser is
    // built.
    init();
}

ItemChooser::ItemChooser(const std::vector<NamedValue>& properties) : Widget(properties)
{
    init();
}

ItemChooser* ItemChooser::initInPlace(void* storage, const std::vector<NamedValue>& properties)
{
    // The caller supplies storage sized and aligned for ItemChooser and must run its destructor
    // itself.
    return ::new (storage) ItemChooser(properties);
}

void ItemChooser::init()
{
    scroller.wrap = true;
    scroller.stepMode = false;
    // Index -1 means no item is selected yet, so currentItem returns null until set-up or a
    // message picks one.
    scroller.index = -1;
    scroller.position = 0.f;
}

Path ItemChooser::setParamAddress() const
{
    // The "set_param" verb followed by this widget's parameter path, as handleMessage expects for
    // incoming values.
    return kSetParam + getParamPath();
}

bool ItemChooser::sendsValuesFromList() const
{
    return boolAt(kSendValuesFromList, false);
}

void ItemChooser::setCollection(FileCollection* newCollection)
{
    collection = newCollection;
}

// ---- the model ----

const ItemChooser::Item* ItemChooser::currentItem() const
{
    // An index past the end falls back to the last item; a negative index, as set by showValue for
    // an unknown value, means none.
    if (items.empty() || scroller.index < 0) return nullptr;
    return &items[static_cast<size_t>(std::min(scroller.index, count() - 1))];
}

int ItemChooser::indexFromParam() const
{
    if (items.empty()) return 0;
    const Path param = getParamPath();
    // The stored normalized value is projected back to real units, where each whole number is an
    // item index.
    const float normalized = params.getNormalizedValue(param).getFloatValue();
    const float real = params.findProjection(param).normalizedToReal(normalized);
    if (!std::isfinite(real)) return 0;
    // Example with 5 items: a real value of 2.6 gives index 3, 7.2 is clamped to 4, and a NaN
    // gives 0.
    const float nearest = std::round(real);
    if (nearest <= 0.f) return 0;
    if (nearest >= static_cast<float>(count() - 1)) return count() - 1;
    return static_cast<int>(nearest);
}

void ItemChooser::setParamFromIndex()
{
    const Path param = getParamPath();
    // Collection items carry their own value, which is stored as is; a collection without a
    // current item leaves the parameter alone.
    if (hasCollection)
    {
        if (const Item* item = currentItem()) setParamFromRealValue(param, item->value);
        return;
    }
    if (items.empty()) return;
    const int i = std::clamp(scroller.index, 0, count() - 1);
    // In list mode the clamped index itself is the real value, projected to normalized through the
    // parameter's projection.
    const float normalized = params.findProjection(param).realToNormalized(static_cast<float>(i));
    setParamFromNormalizedValue(param, Value(normalized));
}

Value ItemChooser::currentValue() const
{
    if (hasCollection)
    {
        const Item* item = currentItem();
        // With no current item, the value is the text shown for an unmatched value.
        return item ? item->value : Value(shownText);
    }
    if (sendsValuesFromList())
    {
        // An index outside the list (or an empty list) sends the value last
        // stored rather than reading past the items.
        if (const Item* item = currentItem()) return item->value;
    }
    return params.getRealValue(getParamPath());
}

void ItemChooser::describeList()
{
    // Collection lists are never described as list parameters.
    if (hasCollection) return;
    const Path param = getParamPath();
    std::unique_ptr<ParameterDescription>& slot = params.descriptionSlot(param);
    if (!slot) slot = std::make_unique<ParameterDescription>();
    slot->setProperty(kUnits, Value("list"));
    slot->setProperty(kNumItems, Value(count()));
    // The projection is rebuilt from the new description, so the index-to-normalized mapping
    // follows the new item count.
    params.projectionSlot(param) = makeParameterProjection(*slot);
}

void ItemChooser::showValue(const Value& value, bool snap)
{
    // Matching ignores the extension of the last path element, as findItem compares through
    // comparablePath.
    const int i = findItem(value.getTextValue());
    if (i >= 0)
    {
        scroller.index = i;
        if (snap) scroller.position = static_cast<float>(i);
        return;
    }
    // An unknown value keeps its text for display and parks the scroller at -1 with no index, so
    // currentItem returns null.
    shownText = value.getTextValue();
    scroller.position = -1.f;
    scroller.index = -1;
    scroller.stop();
}

int ItemChooser::findItem(const Text& text) const
{
    const TextPath wanted = comparablePath(text);
    for (size_t i = 0; i < items.size(); ++i)
        if (comparablePath(items[i].label) == wanted) return static_cast<int>(i);
    return -1;
}

bool ItemChooser::addItem(const Item& item)
{
    // A duplicate is an item with both the same label and the same value, whether already listed
    // or still queued.
    auto same = [&item](const Item& other)
    { return other.label == item.label && other.value == item.value; };
    if (std::any_of(items.begin(), items.end(), same) ||
        std::any_of(queuedItems.begin(), queuedItems.end(), same))
        return false;

    // While an insert animation runs, new items wait in order; animate adds the next one when the
    // current animation ends.
    if (insertIndex >= 0)
    {
        queuedItems.push_back(item);
        return true;
    }
    // After every label it does not precede, so equal labels keep their arrival order.
    const auto at = std::find_if(items.begin(), items.end(), [&item](const Item& other)
                                 { return collateLess(item.label, other.label); });
    const int newIndex = static_cast<int>(at - items.begin());
    items.insert(at, item);
    describeList();
    // The parameter follows the new item at once, even before the animation reaches it.
    setParamFromRealValue(getParamPath(), Value(newIndex));
    // The animation runs from wherever the scroller is now to the new index over kInsertMs.
    insertFrom = scroller.position;
    insertIndex = newIndex;
    insertMsLeft = kInsertMs;
    insertProgress = 0.f;
    return true;
}

void ItemChooser::addMessageItem(const Message& message)
{
    // The label is the address without its first two elements: "do/add_item/bank/pad 1" gives
    // "bank/pad 1".
    const Item item{message.address.tail().tail().toText('/'), message.value};
    const Item* current = currentItem();
    const Value currentItemValue = current ? current->value : Value();
    // A value equal to the current item's value adds nothing. An added item sends one
    // single-gesture set_param through the outbox and keeps the incoming message's
    // processor-update flag.
    if (!(message.value == currentItemValue) && addItem(item))
    {
        const Value sent =
            sendsValuesFromList() ? message.value : params.getRealValue(getParamPath());
        outbox.push_back(Message(setParamAddress(), sent,
                                 Message::kGestureSingle | (message.flags & Message::kProcessorUpdate)));
    }
    // Marked for redraw even when nothing was added.
    dirty = true;
}

// ---- the throttle ----

void ItemChooser::sendValue(MessageList& out, const Value& value, int flags)
{
    // An earlier end is never merged into a new begin.
    if ((flags & Message::kGestureBegin) && sendPending) flushValue(out);
    // Values overwrite each other and flags accumulate until the next flush. Only a single gesture
    // marks a value as due by itself.
    pendingValue = value;
    pendingFlags |= flags;
    if (flags & Message::kGestureSingle) sendPending = true;
    // Inside the throttle window the value stays pending; animate flushes it once the window has
    // passed.
    if (sendPending && msSinceChange >= kThrottleMs) flushValue(out);
}

void ItemChooser::flushValue(MessageList& out)
{
    // Only a changed value restarts the window, so re-sending the same value never delays the next
    // one.
    const bool changed = pendingValue != lastSentValue;
    sendPending = false;
    const int flags = pendingFlags;
    pendingFlags = 0;
    out.push_back(Message(setParamAddress(), pendingValue, flags));
    if (changed)
    {
        msSinceChange = 0;
        lastSentValue = pendingValue;
    }
}

void ItemChooser::stepBy(MessageList& out, int n)
{
    // The index moves first so that setParamFromIndex and currentValue see the new item; the
    // scroller snaps to it afterwards.
    scroller.advanceIndex(n, count());
    setParamFromIndex();
    pendingValue = currentValue();
    // A step does not mark the value as due itself; it only refreshes a send already pending.
    if (sendPending && msSinceChange >= kThrottleMs) flushValue(out);
    scroller.snapToItem(n, count());
}

// ---- set-up, messages, animate ----

void ItemChooser::setupParams()
{
    // The mode is decided here, so a collection given by setCollection takes effect only at the
    // next set-up.
    hasCollection = collection != nullptr;
    const Path param = getParamPath();
    if (hasCollection)
    {
        // Collection items are rebuilt from scratch on every set-up. Each item's value is its
        // '/'-joined label text.
        items.clear();
        for (const TextPath& path : collection->getList())
        {
            const Text label = path.toText('/');
            items.push_back(Item{label, Value(label)});
        }
        scroller.stop();
        engaged = false;
        showValue(params.getRealValue(param), true);
    }
    else
    {
        const ParameterDescription* found = params.findDescription(param);
        // Used when the parameter has no description, so the reads below give their defaults.
        const ParameterDescription empty;
        const ParameterDescription& description = found ? *found : empty;
        if (has(kTest))
        {
            // setupParams runs again whenever the view re-subscribes: add the test item once.
            const Item test{textAt(kTest), Value()};
            if (std::none_of(items.begin(), items.end(), [&test](const Item& i)
                             { return i.label == test.label && !i.value; }))
                items.push_back(test);
        }
        // A list description replaces every item, the test item included, with the '/'-separated
        // listitems. This is skipped when values are sent from the list, so message-added items
        // survive.
        if (description.textAt(kUnits) == Text("list") && !sendsValuesFromList())
        {
            items.clear();
            for (const Text& part : splitText(description.textAt(kListItems), U'/'))
                items.push_back(Item{part, Value()});
        }
        const int i = items.empty() ? 0 : indexFromParam();
        scroller.index = i;
        scroller.position = static_cast<float>(i);
        // Seeding lastSentValue means the first send counts as a change only when it differs from
        // the stored value.
        if (i >= 0 && i < count()) lastSentValue = currentValue();
    }
    // Runs after the items are rebuilt, so the base set-up sees the final list.
    Widget::setupParams();
    dirty = true;
}

void ItemChooser::setOverride(const Value& value)
{
    // Any non-text value, or an empty text, turns the override off.
    const Text t = value.getType() == Value::kText ? value.getTextValue() : Text();
    // Only the switch from off to on stops the scroller, ends the gesture and clears presses; a
    // new text while already on just replaces the shown text.
    if (!t.empty() && !overrideOn)
    {
        scroller.stop();
        if (engaged)
        {
            // The open gesture ends here, whatever the list holds, so that the
            // engine never keeps a begun gesture.
            sendValue(outbox, currentValue(), Message::kGestureEnd);
            engaged = false;
        }
        pressedLeft = pressedRight = pressedMiddle = false;
    }
    overrideOn = !t.empty();
    overrideText = t;
    dirty = true;
}

void ItemChooser::handleMessage(Message message, MessageList*)
{
    if (message.address.empty()) return;
    const Symbol verb = message.address.first();
    if (verb == "set_param"_sym)
    {
        const Path param = getParamPath();
        // A set_param for another parameter is ignored.
        if (message.address.tail() != param) return;
        if (hasCollection)
        {
            // A value already stored is ignored. An unmatched value is stored as given, and
            // showValue then shows its text.
            if (message.value != params.getRealValue(param))
            {
                const int i = findItem(message.value.getTextValue());
                setParamFromRealValue(param, i >= 0 ? items[static_cast<size_t>(i)].value
                                                    : message.value);
                scroller.stop();
                showValue(message.value, true);
            }
            dirty = true;
            return;
        }
        // When values are sent from the list, incoming set_param messages are ignored.
        if (sendsValuesFromList()) return;
        // The comparison is on float values, so an equal value does not move the scroller.
        if (message.value.getFloatValue() == params.getRealValue(param).getFloatValue()) return;
        setParamFromRealValue(param, message.value);
        const int i = indexFromParam();
        scroller.index = i;
        // A running fling or spring is not interrupted: it settles where it was going.
        const Symbol state = scroller.kinetics.state;
        if (state != "fling"_sym && state != "spring"_sym) scroller.position = static_cast<float>(i);
        return;
    }
    if (verb == "set_prop"_sym)
    {
        setProperty(message.address.tail(), std::move(message.value));
        dirty = true;
        return;
    }
    // Any other verb, or a "do" without a command, is ignored.
    if (verb != "do"_sym || message.address.size() < 2) return;
    const Symbol command = message.address[1];
    if (command == "add_item"_sym)
    {
        if (!hasCollection) addMessageItem(message);
    }
    else if (command == "clear_items"_sym)
    {
        // Collection items cannot be cleared by message; they come only from the collection at
        // set-up.
        if (hasCollection) return;
        items.clear();
        describeList();
        dirty = true;
    }
    else if (command == "override"_sym)
    {
        setOverride(message.value);
    }
}

MessageList ItemChooser::animate(int milliseconds, DrawContext)
{
    MessageList out;
    // Capped so that a chooser left idle for weeks cannot overflow the counter.
    msSinceChange = std::min(msSinceChange + std::max(milliseconds, 0), 1 << 24);

    // The scroller reports the items stepped, whether it stopped and whether its position changed.
    const KineticScroller::UpdateResult r = scroller.update(milliseconds, count());
    if (r.steps != 0)
    {
        setParamFromIndex();
        pendingValue = currentValue();
        if (sendPending && msSinceChange >= kThrottleMs) flushValue(out);
    }
    // A stop while engaged always queues the current value with the end flag, even if it was not
    // pending before.
    if (r.stopped && engaged)
    {
        // The end of a fling, a wheel gesture or a bracket step.
        pendingValue = currentValue();
        pendingFlags |= Message::kGestureEnd;
        sendPending = true;
        if (msSinceChange >= kThrottleMs) flushValue(out);
        engaged = false;
    }
    if (r.changed) dirty = true;

    if (insertIndex >= 0)
    {
        // The fraction is taken before the time is subtracted, so the first frame starts at p = 0.
        const float p = static_cast<float>(kInsertMs - insertMsLeft) / kInsertMs;
        insertProgress = p;
        insertMsLeft -= milliseconds;
        const float q = 1.f - p;
        // Ease-out cubic: from 0 to index 4, p = 0.5 gives q³ = 0.125 and a position of 3.5.
        scroller.position =
            insertFrom + (static_cast<float>(insertIndex) - insertFrom) * (1.f - q * q * q);
        dirty = true;
        // At the end the scroller lands exactly on the index. The next queued item then starts its
        // own insert, with its duplicate check run again.
        if (insertMsLeft <= 0)
        {
            scroller.index = insertIndex;
            scroller.position = static_cast<float>(insertIndex);
            insertIndex = -1;
            insertProgress = 1.f;
            if (!queuedItems.empty())
            {
                const Item next = queuedItems.front();
                queuedItems.erase(queuedItems.begin());
                addItem(next);
            }
        }
    }

    // Catches a value left pending by earlier frames once the throttle window has passed.
    if (sendPending && msSinceChange >= kThrottleMs) flushValue(out);
    // Outbox messages from item additions and overrides follow the throttle's own output in the
    // returned list.
    for (Message& m : outbox)
        out.push_back(std::move(m));
    outbox.clear();
    return out;
}
