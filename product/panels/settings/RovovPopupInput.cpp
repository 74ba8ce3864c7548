/*
 * Builds the input popup's single page from the kRows table: one chooser per row, each bound to
 * its parameter and caption, plus a separator sized to four items. layoutRows reads the same
 * table, so adding a row to kRows adds both its chooser and its place. The popup handles no
 * commands of its own.
 */
#include "product/panels/settings/RovovPopupInput.h"

#include <iterator>

#include "core/values/Value.h"
#include "gui/framework/popups/PartLayout.h"
#include "gui/widgets/decor/MenuSeparator.h"

namespace kq
{

namespace
{
struct InputRow
{
    const char* path;
    const char* param;
    const char* caption;
};
// In grid order: top left, top right, bottom left, bottom right.
constexpr InputRow kRows[] = {
    {"menu/home/protocol", "input/protocol", "protocol"},
    {"menu/home/mpe_bend_range", "input/mpe_bend_range", "MPE bend"},
    {"menu/home/mts_esp", "input/mts_esp", "MTS-ESP"},
    {"menu/home/bend_units", "input/bend_units", "bend units"},
};
} // namespace

RovovPopupInput::RovovPopupInput(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : RovovPopupInput(node, std::vector<NamedValue>(properties))
{
}

RovovPopupInput::RovovPopupInput(WidgetTree* node, const std::vector<NamedValue>& properties)
    : SettingsPopupFrame(node, properties)
{
    setProperty(Path("content_size"), Value({0.f, 0.f, 2.25f, 2.25f}));
    buildFrame(true);
    for (const InputRow& row : kRows)
        addRow(Path(row.path), row.param, row.caption);
    addWidget<MenuSeparator>(Path("menu/home/separator"), {{"visible", 1}, {"items", 4}, {"horiz", 1}});
    finishFrame();
}

void RovovPopupInput::layoutRows(float w, float h)
{
    const Rect inner = shrink(Rect(0.f, 0.f, w, h), 0.125f);
    // Counting the rows from the table keeps the parts in step with kRows.
    const int count = static_cast<int>(std::size(kRows));
    for (int i = 0; i < count; ++i)
        place(Path(kRows[i].path), partRectForCount(i, count, inner, Symbol("horiz")));
    place(Path("menu/home/separator"), inner);
}

} // namespace kq
