/*
 * Builds the header strip by adding five widgets straight to the root view at fixed bounds,
 * ignoring the rectangle passed in. Each widget is set up only through named properties. The
 * masthead, the preset chooser and both icon buttons each open their own popup, and the masthead
 * also sends an editor message.
 */
#include "product/view/main/RodezEruviView.h"

#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton2.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "gui/widgets/lists/UndoWidget.h"

// The header strip: the masthead (which opens the version message), the undo
// strip, the preset chooser, and the buttons of the file popup and of the
// header settings. Its places are fixed on the 10 x 7 grid: the rectangle it
// is given is not used.

void RodezEruviView::makeHeader(const kq::Rect&)
{
    // Returns before adding anything, so without a root view the header stays empty.
    if (!rootView) return;
    kq::View& root = *rootView;

    // One box carries two texts: the first anchored top left, the second (the "2" keys) anchored
    // bottom left and lifted 0.125 by its offset. A press opens "message_popup" and sends
    // "do/display_version".
    root.addWidget<TextButton2>(kq::Path("masthead"),
                                {{"bounds", kq::Value({0.1f, 0.05f, 1.f, 0.5f})},
                                 {"text", "Rovov"},
                                 {"font", "rarozovivez"},
                                 {"text_size", 0.3f},
                                 {"h_align", "left"},
                                 {"v_align", "top"},
                                 {"text_color", "ink"},
                                 {"text2", "by Revozur Labs"},
                                 {"font2", "vavodivudavururavo"},
                                 {"text_size2", 0.1f},
                                 {"h_align2", "left"},
                                 {"v_align2", "bottom"},
                                 {"text_offset2", kq::Value({0.f, -0.125f})},
                                 {"text_color2", "ink"},
                                 {"popup", "message_popup"},
                                 {"editor_message", "do/display_version"},
                                 {"float_side", "center"}});

    // Bounds are x, y, width, height, so the undo strip spans 2.25 to 2.75 across.
    root.addWidget<UndoWidget>(
        kq::Path("undo"),
        {{"bounds", kq::Value({2.25f, 0.09375f, 0.5f, 0.3125f})}, {"stroke_width", 0.025f}});

    // Spans 3 to 7 across, lists short names from the "presets" collection bound to
    // "current_patch", and opens a tree popup 5 wide and 4 high.
    root.addWidget<ItemChooser>(kq::Path("preset"),
                                {{"bounds", kq::Value({3.f, 0.0625f, 4.f, 0.375f})},
                                 {"param", "current_patch"},
                                 {"collection", "presets"},
                                 {"font", "rarozovivez"},
                                 {"feature_scale", 2.f},
                                 {"text_size", 0.24f},
                                 {"popup", "preset_tree_popup"},
                                 {"popup_size", kq::Value({0.f, 0.f, 5.f, 4.f})},
                                 {"float_side", "center"},
                                 {"short_names_only", 1}});

    // The two icon buttons abut: this one spans 7.125 to 7.5, "header-more" starts at 7.5, and
    // both take the full 0.5 height.
    root.addWidget<SVGButton>(kq::Path("file"), {{"tint", "header_icon_color"},
                                                 {"bounds", kq::Value({7.125f, 0.f, 0.375f, 0.5f})},
                                                 {"image", "file"},
                                                 {"popup", "files_popup"},
                                                 {"float_side", "center"}});

    root.addWidget<SVGButton>(kq::Path("header-more"),
                              {{"tint", "header_icon_color"},
                               {"bounds", kq::Value({7.5f, 0.f, 0.25f, 0.5f})},
                               {"image", "ellipsis"},
                               {"popup", "header_popup"},
                               {"float_side", "center"}});
}
