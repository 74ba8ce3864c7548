/*
 * Reads theme values with defaults; each reader first checks that the context has drawing
 * properties at all.
 */
#include "gui/widgets/kit/ThemeValues.h"

#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/PropertyReaders.h"

namespace kq
{

float themeFloat(const DrawContext& dc, const char* key, float defaultValue)
{
    // A context without drawing properties skips the lookup and returns the default.
    return dc.drawingProperties ? dc.drawingProperties->floatAt(Path(key), defaultValue) : defaultValue;
}

bool themeFlag(const DrawContext& dc, const char* key, bool defaultValue)
{
    return dc.drawingProperties ? dc.drawingProperties->boolAt(Path(key), defaultValue) : defaultValue;
}

NVGcolor themeColor(const DrawContext& dc, const char* key, NVGcolor defaultColor)
{
    if (!dc.drawingProperties) return defaultColor;
    const Value& v = dc.drawingProperties->valueAt(key);
    // Only a float-array value is turned into a colour: a single float or a text under the key
    // gives the default colour.
    return v.getType() == Value::kFloatArray ? colorFromValue(v) : defaultColor;
}

} // namespace kq
