// "clap.params": the host parameter list (HostParamList) seen through the
// engine's main-thread parameter tree.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/values/PropertyTree.h"
#include "core/values/Value.h"
#include "plugin/EventTranslation.h"
#include "plugin/PluginExtensions.h"
#include "plugin/RovovClapPlugin.h"

namespace
{

// Null unless the record leads to an instance whose engine exists. Every params call except flush
// goes through this, so before init they all report nothing.
RovovClapPlugin* instanceWithEngine(const clap_plugin_t* plugin)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(plugin);
    return self && self->synth ? self : nullptr;
}

// Copies at most size - 1 bytes and a terminating zero; nothing for size 0.
void copyText(const char* text, size_t length, char* out, size_t size)
{
    if (size == 0) return;
    // Example: length 10 into size 4 copies 3 bytes and writes the zero at out[3].
    const size_t n = std::min(length, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// A fixed-point rendering like "%.*f", independent of the C locale, cut to
// the buffer as snprintf would cut it.
void writeFixed(double value, int precision, char* out, size_t size)
{
    // Large enough for the fixed digits of any finite double at the precisions used here. If
    // to_chars fails, the length is 0 and the output becomes an empty string.
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    const size_t length = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buffer) : 0;
    copyText(buffer, length, out, size);
}

// A number with strtod's leading white space and sign, nothing after it; false
// for anything else and for values that are not finite.
bool readNumber(const char* text, double& out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    // from_chars accepts only '-', so a leading '+' is skipped here. "+-" is left in place so that
    // from_chars rejects it instead of reading a negative number.
    if (*p == '+' && p[1] != '-') ++p;
    const char* end = p + std::strlen(p);
    double v = 0.;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Rejects blank text (ptr == p), trailing characters, out-of-range values, and spelled-out inf
    // or nan.
    if (r.ec != std::errc() || r.ptr != end || r.ptr == p || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// 3 significant decimals for a real value, between 0 and 6 places.
int displayPrecision(double real)
{
    if (real == 0. || !std::isfinite(real)) return 3;
    // Example: 0.0452 has floor(log10) = -2, so it gets 5 places and shows as 0.04520; 1234 has 3,
    // so it gets 0 places. Values from 1000 up get 0 places, and values below 0.01 get 6.
    return std::clamp(3 - static_cast<int>(std::floor(std::log10(std::fabs(real)))), 0, 6);
}

} // namespace

const clap_plugin_params_t kParamsExtension = {
    paramsCount, paramsGetInfo, paramsGetValue, paramsValueToText, paramsTextToValue, paramsFlush,
};

uint32_t paramsCount(const clap_plugin_t* plugin)
{
    const RovovClapPlugin* self = instanceWithEngine(plugin);
    return self ? static_cast<uint32_t>(self->hostParams.size()) : 0;
}

bool paramsGetInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
{
    const RovovClapPlugin* self = instanceWithEngine(plugin);
    if (!self || !info || index >= self->hostParams.size()) return false;
    const HostParam& param = self->hostParams[index];
    const kq::ParameterTree& tree = self->synth->params;
    const kq::ParameterDescription* description = tree.findDescription(param.path);
    if (!description) return false;

    static const kq::Path kRealDefault("real_default");
    static const kq::Path kDefault("default");
    static const kq::Path kAutomatable("automatable");
    static const kq::Path kRange("range");
    // When the description names neither default, the normalized default is 0.5. real_default is
    // given in real units and takes precedence over the normalized default.
    float normalizedDefault = 0.5f;
    if (description->has(kRealDefault))
        normalizedDefault = tree.realToNormalized(param.path, description->valueAt(kRealDefault));
    else if (description->has(kDefault))
        normalizedDefault = description->valueAt(kDefault).getFloatValue();
    // The default goes from normalized to real to host value, the same real-to-host step
    // paramsGetValue uses for the current value.
    const double real = tree.normalizedToReal(param.path, kq::Value(normalizedDefault));
    const double d = self->realToHostValue(param, real);

    clap_param_info_t out{};
    out.id = param.id;
    // A parameter is automatable unless its description says otherwise.
    out.flags = description->boolAt(kAutomatable, true) ? CLAP_PARAM_IS_AUTOMATABLE : 0;
    const kq::Text name = param.path.toText('/');
    copyText(name.getText(), name.lengthInBytes(), out.name, sizeof out.name);
    // A list is exposed as stepped indices 0 to count - 1; a one-item list gets the range 0 to 0.
    if (!param.listItems.empty())
    {
        out.min_value = 0.;
        out.max_value =
            param.listItems.size() >= 2 ? static_cast<double>(param.listItems.size() - 1) : 0.;
        out.flags |= CLAP_PARAM_IS_STEPPED;
    }
    else if (param.hostNormalized)
    {
        out.min_value = 0.;
        out.max_value = 1.;
    }
    else
    {
        // Plain parameters report the description's range, or 0 to 1 when none is given.
        const kq::Interval range = description->intervalAt(kRange, kq::Interval{0.f, 1.f});
        out.min_value = range.first;
        out.max_value = range.second;
    }
    // The converted default is clamped into [min_value, max_value].
    out.default_value = d > out.max_value ? out.max_value : (d < out.min_value ? out.min_value : d);
    copyText(param.module.data(), param.module.size(), out.module, sizeof out.module);
    *info = out;
    return true;
}

bool paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value)
{
    RovovClapPlugin* self = instanceWithEngine(plugin);
    if (!self || !value) return false;
    const HostParam* param = self->findHostParam(id);
    if (!param) return false;
    // Host changes published from process are first synced into the main-thread tree, so the value
    // read back includes them.
    self->takeHostParamChanges();
    const float real = self->synth->params.getRealValue(param->path).getFloatValue();
    *value = self->realToHostValue(*param, real);
    return true;
}

bool paramsValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display,
                       uint32_t size)
{
    if (!display || size == 0) return false;
    if (const RovovClapPlugin* self = instanceWithEngine(plugin))
    {
        const HostParam* param = self->findHostParam(id);
        if (!param) return false;
        if (!param->listItems.empty() && std::isfinite(value))
        {
            const double index = std::round(value); // halves away from zero
            // Example: 2.5 rounds to 3, which needs a list of at least four items; -0.4 rounds to
            // -0, which passes the test and shows item 0.
            if (index >= 0. && index < static_cast<double>(param->listItems.size()))
            {
                const std::string& item = param->listItems[static_cast<size_t>(index)];
                copyText(item.data(), item.size(), display, size);
                return true;
            }
        }
        else if (param->hostNormalized)
        {
            // Normalized parameters show their real value, not the 0 to 1 host value.
            const double real = self->hostValueToReal(*param, value);
            writeFixed(real, displayPrecision(real), display, size);
            return true;
        }
    }
    // Every case not handled above shows the host value itself with three decimals, cut to fit the
    // buffer.
    writeFixed(value, 3, display, size);
    return true;
}

bool paramsTextToValue(const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
{
    if (!display || !value) return false;
    const RovovClapPlugin* self = instanceWithEngine(plugin);
    const HostParam* param = nullptr;
    if (self)
    {
        param = self->findHostParam(id);
        if (!param) return false;
        // For a list, the text must match an item exactly, including case and spacing; a number is
        // not accepted.
        if (!param->listItems.empty())
        {
            for (size_t i = 0; i < param->listItems.size(); ++i)
                if (param->listItems[i] == display)
                {
                    *value = static_cast<double>(i);
                    return true;
                }
            return false;
        }
    }
    double number = 0.;
    if (readNumber(display, number))
    {
        *value = self && param ? self->realToHostValue(*param, number) : number;
        return true;
    }
    // This uses fromClap, not instanceWithEngine, so an instance without an engine still logs the
    // failure.
    if (const RovovClapPlugin* any = RovovClapPlugin::fromClap(plugin))
        any->logToHost(CLAP_LOG_ERROR, "paramsTextToValue: Failed to convert text to value");
    return false;
}

void paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                 const clap_output_events_t* out)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(plugin);
    if (!self) return;
    // Only a missing engine, list or list function stops the flush; an empty list still runs the
    // queued changes below.
    if (!self->synth || !in || !in->size || !in->get)
    {
        self->logToHost(CLAP_LOG_WARNING, "paramsFlush called with null components");
        return;
    }
    // changes of earlier blocks still waiting for their vector come before these
    bool written = self->applyQueuedHostParams();
    // Each event for a known parameter sets the engine value and sends its real value to the
    // editor. Unknown ids and events that are not parameter values are skipped.
    for (uint32_t i = 0; i < in->size(in); ++i)
    {
        const clap_event_param_value_t* e = asParamValueEvent(in->get(in, i));
        if (!e) continue;
        const HostParam* param = self->findHostParam(e->param_id);
        if (!param) continue;
        self->setParamFromHost(*param, e->value);
        self->notifyViewParam(param->path,
                              static_cast<float>(self->hostValueToReal(*param, e->value)));
        written = true;
    }
    // Publishing happens once per flush, after every value is in, and only if something was
    // written.
    if (written) self->publishHostParamChanges();
    // Output events are sent on every flush, even when no input event arrived.
    self->sendOutputEvents(out);
}
