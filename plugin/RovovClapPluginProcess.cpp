// The audio road of RovovClapPlugin: process, event translation, the host's
// transport and the editor's changes going out as host events.
// Everything here runs on the audio thread: no lock, no allocation, no log.

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/events/AudioContext.h"
#include "plugin/EventTranslation.h"
#include "plugin/RovovClapPlugin.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ROVOV_HAS_MXCSR 1
#endif

namespace
{

// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) for the guard's life;
// the caller's control and status register is put back on every way out.
class FloatingPointGuard
{
public:
#ifdef ROVOV_HAS_MXCSR
    FloatingPointGuard() : mSaved(_mm_getcsr())
    {
        _mm_setcsr(mSaved | 0x8040u);
    }
    ~FloatingPointGuard()
    {
        _mm_setcsr(mSaved);
    }

private:
    unsigned int mSaved;
#else
    FloatingPointGuard() = default;
#endif
};

constexpr double kDefaultTempo = 120.;
constexpr double kMinTempo = 1.;
constexpr double kMaxTempo = 9999.;
// Song positions beyond ±2^24 beats (about 97 days at 120 bpm) are held there:
// every beat number up to it stays exact in the clocks' arithmetic.
constexpr double kMaxSongBeats = 16777216.;

void clearOutputs(const clap_process_t* p)
{
    if (!p->audio_outputs) return;
    for (uint32_t port = 0; port < p->audio_outputs_count; ++port)
    {
        const clap_audio_buffer_t& b = p->audio_outputs[port];
        if (!b.data32) continue;
        for (uint32_t c = 0; c < b.channel_count; ++c)
            if (b.data32[c]) std::fill(b.data32[c], b.data32[c] + p->frames_count, 0.f);
    }
}

void pushParamGesture(const clap_output_events_t* out, uint16_t type, clap_id id)
{
    clap_event_param_gesture_t e{};
    e.header.size = sizeof(e);
    e.header.type = type;
    e.param_id = id;
    out->try_push(out, &e.header);
}

} // namespace

clap_process_status RovovClapPlugin::process(const clap_process_t* p)
{
    FloatingPointGuard fp;
    if (!p || !audioContext || !synth || p->audio_outputs_count == 0) return CLAP_PROCESS_CONTINUE;
    if (!active.load(std::memory_order_relaxed) ||
        p->frames_count > static_cast<uint32_t>(audioContext->maxFrames()))
    {
        clearOutputs(p); // a block the context was not sized for
        return CLAP_PROCESS_CONTINUE;
    }

    // The transport first: the events below may already render part of the block.
    if (const clap_event_transport_t* t = p->transport)
    {
        double bpm = kDefaultTempo;
        if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) && std::isfinite(t->tempo) && t->tempo > 0.)
            bpm = std::clamp(t->tempo, kMinTempo, kMaxTempo);
        const double position =
            (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE)
                ? std::clamp(static_cast<double>(t->song_pos_beats) * (1. / CLAP_BEATTIME_FACTOR),
                             -kMaxSongBeats, kMaxSongBeats)
                : 0.;
        audioContext->updateTime(position, bpm, (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    }

    const bool renders = p->audio_outputs && p->audio_outputs[0].data32;
    BlockRender block{{}, p->frames_count, 0};
    if (renders)
    {
        for (uint32_t port = 0; port < 2; ++port)
        {
            if (port >= p->audio_outputs_count) break;
            const clap_audio_buffer_t& b = p->audio_outputs[port];
            if (!b.data32) continue;
            for (uint32_t c = 0; c < 2 && c < b.channel_count; ++c)
                block.outputs[2 * port + c] = b.data32[c];
        }
    }
    queuedParamsApplied = false;
    if (p->in_events) handleInputEvents(p->in_events, renders ? &block : nullptr);

    if (renders)
    {
        renderUntil(block, block.frames);
        if (queuedParamsApplied) publishHostParamChanges();
        sendOutputEvents(p->out_events);
    }
    return CLAP_PROCESS_CONTINUE;
}

void RovovClapPlugin::renderUntil(BlockRender& block, uint32_t until)
{
    until = std::min(until, block.frames);
    if (until <= block.done) return;
    float* outputs[kContextOutputs] = {};
    for (int c = 0; c < kContextOutputs; ++c)
        if (block.outputs[c]) outputs[c] = block.outputs[c] + block.done;
    RodezEruvi* engine = synth.get();
    const auto runVector = [engine](kq::AudioContext* context)
    { engine->processVector(context->inputs(), context->outputs(), context); };
    audioContext->process(nullptr, outputs, static_cast<int32_t>(until - block.done), runVector);
    block.done = until;
}

void RovovClapPlugin::queueNoteEvent(kq::NoteEvent note, BlockRender* block)
{
    // The event's time in the block, then counted from the first frame not yet rendered.
    const int64_t time = note.time;
    const auto fromDone = [&note, time, block]
    { note.time = static_cast<int32_t>(std::max<int64_t>(time - (block ? block->done : 0), 0)); };
    fromDone();
    if (audioContext->addEvent(note, 0)) return;
    if (block && time > static_cast<int64_t>(block->done))
    {
        // The list is full: render up to this event, which runs the earlier events' vectors.
        renderUntil(*block, static_cast<uint32_t>(std::min<int64_t>(time, block->frames)));
        fromDone();
        if (audioContext->addEvent(note, 0)) return;
    }
    audioContext->addEventMakingRoom(note, 0);
}

void RovovClapPlugin::handleInputEvents(const clap_input_events_t* events, BlockRender* block)
{
    if (!events || !events->size || !events->get || !synth || !audioContext) return;

    // Learned controllers and program changes see the block's raw MIDI first.
    midiScan.clear();
    const uint32_t n = events->size(events);
    for (uint32_t i = 0; i < n && midiScan.size() < midiScan.capacity(); ++i)
    {
        HostMidiMessage m;
        if (readMidiEvent(events->get(events, i), m)) midiScan.push_back(m);
    }
    synth->handleHostMidiEvents(midiScan.data(), midiScan.size());

    bool paramsWritten = false;
    for (uint32_t i = 0; i < events->size(events); ++i)
    {
        const clap_event_header_t* header = events->get(events, i);
        if (!header) continue;
        if (const clap_event_param_value_t* e = asParamValueEvent(header))
        {
            if (!findHostParam(e->param_id)) continue;
            // re-based to the next vector to run, as the audio context does with notes
            const int64_t done = block ? block->done : 0;
            const int64_t t = std::max<int64_t>(static_cast<int64_t>(e->header.time) - done, 0) +
                              audioContext->buffered();
            const HostParamQueue::Change change{
                static_cast<int32_t>(std::min<int64_t>(t, std::numeric_limits<int32_t>::max() - 64)),
                e->param_id, e->value};
            if (!hostParamQueue.push(change))
            {
                applyHostParamChange(e->param_id, e->value); // queue full: at once
                paramsWritten = true;
            }
            continue;
        }
        kq::NoteEvent note;
        if (translateNoteEvent(header, note)) queueNoteEvent(note, block);
    }
    if (paramsWritten) publishHostParamChanges();
}

void RovovClapPlugin::beginVector(kq::AudioContext& context)
{
    if (hostParamQueue.takeVector([this](const HostParamQueue::Change& c)
                                  { applyHostParamChange(c.paramId, c.value); }) != 0)
        queuedParamsApplied = true;
    if (synth) synth->beginVector(context);
}

void RovovClapPlugin::applyHostParamChange(uint32_t paramId, double hostValue)
{
    const HostParam* param = findHostParam(paramId);
    if (!param) return;
    setParamFromHost(*param, hostValue);
    notifyViewParam(param->path, static_cast<float>(hostValueToReal(*param, hostValue)));
}

bool RovovClapPlugin::applyQueuedHostParams()
{
    if (hostParamQueue.takeAll([this](const HostParamQueue::Change& c)
                               { applyHostParamChange(c.paramId, c.value); }) == 0)
        return false;
    publishHostParamChanges();
    return true;
}

void RovovClapPlugin::notifyViewParam(const kq::Path& path, float value)
{
    if (!editorMailbox.hasEditor()) return;
    static constexpr kq::Symbol kSetParam = kq::Symbol::hashOnly("set_param");
    kq::Path address;
    address.append(kSetParam);
    for (size_t i = 0; i < path.size(); ++i)
        address.append(path[i]);
    // Flag 4: the value came from the host; the editor sends it nowhere else.
    editorMailbox.push(kq::Message(address, kq::Value(value), kq::Message::kProcessorUpdate));
}

void RovovClapPlugin::sendOutputEvents(const clap_output_events_t* out)
{
    if (!out) return;
    static constexpr kq::Symbol kSetParam = kq::Symbol::hashOnly("set_param");
    kq::Message m;
    while (toHostQueue.pop(m))
    {
        if (m.address.empty() || m.address.first() != kSetParam) continue;
        const int index = hostParams.indexOfPath(m.address.tail());
        if (index < 0) continue;
        const HostParam& param = hostParams[static_cast<size_t>(index)];
        const double value = realToHostValue(param, static_cast<double>(m.value.getFloatValue()));
        if (!out->try_push) continue;

        pushParamGesture(out, CLAP_EVENT_PARAM_GESTURE_BEGIN, param.id);
        clap_event_param_value_t e{};
        e.header.size = sizeof(e);
        e.header.type = CLAP_EVENT_PARAM_VALUE;
        e.param_id = param.id;
        e.cookie = nullptr;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        out->try_push(out, &e.header);
        pushParamGesture(out, CLAP_EVENT_PARAM_GESTURE_END, param.id);
    }
}
