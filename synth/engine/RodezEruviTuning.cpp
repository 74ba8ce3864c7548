/*
 * Turns the scale_file parameter into a tuning table handed to the engine through pitchHandover,
 * tells the editor when the mtsEsp connection or its scale changes, and answers the tuning's
 * filter test for each note event.
 */
#include "synth/engine/RodezEruvi.h"

#include "synth/tuning/NoteTuning.h"
#include "synth/tuning/UserScaleLoading.h"

namespace
{
constexpr const char* kScaleMaker = "Revozur Labs";
constexpr const char* kScaleProduct = "Rovov";
} // namespace

void RodezEruvi::loadScale()
{
    static const kq::Path kScaleFile("scale_file");
    const kq::Value& value = params.getRealValue(kScaleFile);
    // Only a text value names a scale; a value of any other type passes a default Text.
    const kq::Text name = value.getType() == kq::Value::kText ? value.getTextValue() : kq::Text();
    const TuningTable table =
        loadUserScale(kq::Text(kScaleMaker), kq::Text(kScaleProduct), name, warningLog);
    pitchHandover.publish(table);
}

void RodezEruvi::checkMtsEspStatus()
{
    mtsEsp.refresh();
    const bool hasMaster = mtsEsp.hasMaster();
    const uint32_t hash = mtsEsp.scaleNameHash();
    // The polled state is compared with the last state seen, so the editor is only told of a
    // change.
    if (hasMaster == lastMtsHasMaster && hash == lastMtsScaleHash) return;
    lastMtsHasMaster = hasMaster;
    lastMtsScaleHash = hash;
    sendMessage(kq::Message(mtsPopupAddress, kq::Value(), kq::Message::kProcessorUpdate));
}

bool RodezEruvi::noteFilter(void* userData, const kq::NoteEvent& event)
{
    // userData must point at a RodezEruvi; the callback is static and reaches the engine only
    // through it.
    const auto* engine = static_cast<const RodezEruvi*>(userData);
    return tuningFiltersNote(engine->tuningTable, engine->mtsEsp, engine->mtsEspEnabled,
                             engine->protocol == 1, static_cast<int>(event.number),
                             static_cast<int>(event.channel));
}
