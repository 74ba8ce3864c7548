// "clap.state" of an instance: the stream format and its checks live in
// StateExtension; here they meet the instance's engine, log and host.

#include "plugin/PluginExtensions.h"
#include "plugin/RovovClapPlugin.h"
#include "plugin/StateExtension.h"

namespace
{

StateLogFunction logOf(const RovovClapPlugin* self)
{
    return [self](int severity, const char* text) { self->logToHost(severity, text); };
}

} // namespace

const clap_plugin_state_t kStateExtension = {stateSave, stateLoad};

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(plugin);
    if (!self) return false;
    try
    {
        self->takeHostParamChanges();
        return saveEngineState(self->synth.get(), stream, logOf(self));
    }
    catch (...)
    {
        return false;
    }
}

bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(plugin);
    if (!self) return false;
    try
    {
        self->takeHostParamChanges();
        return loadEngineState(
            self->synth.get(), stream, logOf(self),
            [self]
            {
                // The host loaded this state itself: nothing to tell it.
                self->stateWatch.adopt(self->synth->params);
                if (self->view) self->synth->broadcastParams(); // an open editor shows the state
                if (self->host && self->hostParamsExt && self->hostParamsExt->rescan)
                    self->hostParamsExt->rescan(self->host, CLAP_PARAM_RESCAN_VALUES);
            });
    }
    catch (...)
    {
        return false;
    }
}
