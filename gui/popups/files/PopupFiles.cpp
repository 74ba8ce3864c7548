/*
 * Builds the files popup's widget tree, places it for a given content size and turns its buttons'
 * actions into page changes, button flashes and "do" replies. The constructor sets "content_size"
 * and then builds every child; layoutContent hands each layout to layoutPages. handleOwnCommand
 * drives the inherited life cycle (page changes, flashes) and answers through the reply list.
 * handleParam fills the save page's question once the current patch path arrives. The tables below
 * tie each command to its action name, its button's path and its reply, so names in one place must
 * match the others.
 */
#include "gui/popups/files/PopupFiles.h"

#include <string>

#include "core/files/FileAccess.h"
#include "core/text/TextPath.h"
#include "gui/framework/popups/PartLayout.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/labels/TextLabel.h"

namespace kq
{

namespace
{
// Shared by every text button and every confirmation message.
constexpr float kButtonTextSize = 0.255f;
// Height of the title bar, and also the side of the square back and close buttons.
constexpr float kTitleHeight = 0.375f;

// The home page's buttons, left to right: name, text, action.
struct HomeButton
{
    const char* name;
    const char* text;
    const char* action;
};
// The order is the left-to-right slot index used in layoutPages, which places exactly six entries;
// the home separator also counts six items.
constexpr HomeButton kHomeButtons[] = {
    {"save_button", "save", "save"},
    {"save_as_button", "save as\xE2\x80\xA6", "save_as"},
    {"save_version_button", "save +1", "save_version"},
    {"copy_button", "copy", "copy"},
    {"paste_button", "paste", "paste"},
    {"revert_button", "revert", "revert"},
};

// Commands that flash a button (and so close the popup) and what each replies.
struct FlashCommand
{
    const char* command;
    const char* button;
    const char* reply; // null: none
};
// Each command matches a button's action, and each button path must name a widget built in
// buildChildren; a null reply flashes the button without answering.
constexpr FlashCommand kFlashCommands[] = {
    {"save_as", "menu/home/save_as_button", "do/save_as"},
    {"save_version", "menu/home/save_version_button", "do/save_version"},
    {"copy", "menu/home/copy_button", "do/copy_to_clipboard"},
    {"confirm_save", "menu/save/ok", "do/save_over"},
    {"confirm_paste", "menu/paste/ok", "do/paste_from_clipboard"},
    {"confirm_revert", "menu/revert/ok", "do/revert_to_saved"},
    {"cancel_save", "menu/save/cancel", nullptr},
    {"cancel_paste", "menu/paste/cancel", nullptr},
    {"cancel_revert", "menu/revert/cancel", nullptr},
};

// Every page named here is built in buildChildren and placed in the layoutPages loop, so a new
// page needs both.
const char* const kConfirmationPages[] = {"save", "paste", "revert"};
} // namespace

// Copies the list into a vector and delegates, so both constructors share one path.
PopupFiles::PopupFiles(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : PopupFiles(node, std::vector<NamedValue>(properties))
{
}

PopupFiles::PopupFiles(WidgetTree* node, const std::vector<NamedValue>& properties)
    : PopupView(node, properties, PopupLifeCycleConfig::filesPopup())
{
    // Set before buildChildren: a 4.5 by 1.75 content box, with all layout below sized from it.
    setProperty(Path("content_size"), Value({0.f, 0.f, 4.5f, 1.75f}));
    buildChildren();
}

PopupFiles::~PopupFiles() = default;

void PopupFiles::buildChildren()
{
    addWidget<View>(Path("title"), {{"visible", 1}, {"z", -2}, {"draw_background", 0}});
    addWidget<SVGButton>(Path("title/back"), {{"visible", 1}, {"glyph", "back"}, {"action", "back"}});
    addWidget<SVGButton>(Path("title/close"), {{"visible", 1}, {"glyph", "close"}, {"action", "close"}});
    addWidget<View>(Path("menu"), {{"visible", 1}, {"z", -1}, {"draw_background", 0}});
    addWidget<View>(Path("menu/home"), {{"visible", 1}, {"z", -1}, {"draw_background", 0}});
    for (const HomeButton& b : kHomeButtons)
        addWidget<TextButton>(Path("menu/home") + Path(b.name),
                              {{"visible", 1}, {"text", b.text}, {"action", b.action}, {"text_size", kButtonTextSize}});
    // Six items for the six home buttons, laid out horizontally.
    addWidget<MenuSeparator>(Path("menu/home/separator"), {{"visible", 1}, {"items", 6}, {"horiz", 1}});
    // handleParam overwrites this message with saveQuestion's text when "current_patch" arrives.
    addConfirmationPage("save", "<save message goes here>", "confirm_save", "cancel_save");
    addConfirmationPage("paste", "Overwrite current patch?", "confirm_paste", "cancel_paste");
    addConfirmationPage("revert", "Revert to saved patch?", "confirm_revert", "cancel_revert");
    // Starts with empty bounds and disabled, painted above the pages by its z of 2.
    addWidget<Panel>(Path("flash_panel"), {{"visible", 1}, {"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                           {"enabled", 0},
                                           {"color", Value({1.f, 1.f, 1.f, 1.f})},
                                           {"z", 2}});
}

void PopupFiles::addConfirmationPage(const char* page, const char* question, const char* confirm,
                                     const char* cancel)
{
    // For example "save" gives "menu/save", under which the message, cancel, ok and separator are
    // built.
    const Path base = Path("menu") + Path(page);
    // Hidden until the page stack shows it.
    addWidget<View>(base, {{"visible", 0}, {"z", -2}, {"draw_background", 0}});
    addWidget<TextLabel>(base + Path("message"), {{"visible", 1}, {"text", question},
                                                  {"text_size", kButtonTextSize},
                                                  {"multi_line", 1},
                                                  {"h_align", "center"},
                                                  {"v_align", "middle"}});
    addWidget<TextButton>(base + Path("cancel"),
                          {{"visible", 1}, {"text", "cancel"}, {"action", cancel}, {"text_size", kButtonTextSize}});
    addWidget<TextButton>(base + Path("ok"),
                          {{"visible", 1}, {"text", "ok"}, {"action", confirm}, {"text_size", kButtonTextSize}});
    // Two items in the bottom third, matching the cancel and ok buttons that layoutPages puts
    // there.
    addWidget<MenuSeparator>(base + Path("separator"), {{"visible", 1}, {"items", 2}, {"bottomthird", 1}});
}

void PopupFiles::layoutPages(const Rect& content)
{
    const float w = content.width(), h = content.height();
    // whole covers the content box; inner is inset by 0.125 on every side, so {4.5, 1.75} gives
    // inner (0.125, 0.125, 4.25, 1.5).
    const Rect whole(0.f, 0.f, w, h);
    const Rect inner(0.125f, 0.125f, w - 0.25f, h - 0.25f);
    place(Path("menu"), whole);
    place(Path("menu/home"), whole);
    // Six horizontal slots inside inner; the literal 6 must match kHomeButtons.
    for (int i = 0; i < 6; ++i)
        place(Path("menu/home") + Path(kHomeButtons[i].name),
              partRectForCount(i, 6, inner, Symbol("horiz")));
    place(Path("menu/home/separator"), inner);
    // With the default size third is 0.5: the message takes the top 1.0, cancel sits at (0.125,
    // 1.125) 2.125 wide and ok at x 2.25, both 0.5 high.
    const float third = inner.height() / 3.f;
    for (const char* page : kConfirmationPages)
    {
        const Path base = Path("menu") + Path(page);
        place(base, whole);
        place(base + Path("separator"), inner);
        place(base + Path("message"), Rect(inner.x(), inner.y(), inner.width(), 2.f * third));
        place(base + Path("cancel"),
              Rect(inner.x(), inner.y() + 2.f * third, inner.width() / 2.f, third));
        place(base + Path("ok"),
              Rect(inner.x() + inner.width() / 2.f, inner.y() + 2.f * third, inner.width() / 2.f,
                   third));
    }
    // The title spans the full width above the pages; with w 4.5 the close button starts at x
    // 4.125.
    place(Path("title"), Rect(0.f, 0.f, w, kTitleHeight));
    place(Path("title/back"), Rect(0.f, 0.f, kTitleHeight, kTitleHeight));
    place(Path("title/close"), Rect(w - kTitleHeight, 0.f, kTitleHeight, kTitleHeight));
}

Text PopupFiles::saveQuestion(const Text& patchPath)
{
    // Only the extension is removed; toText('/') joins the folders back with '/'.
    const TextPath name = stripExtension(TextPath(patchPath));
    return concat3(Text("Save over \xE2\x80\x9C"), name.toText('/'), Text("\xE2\x80\x9D?"));
}

void PopupFiles::handleOwnCommand(Symbol what, const Message&, MessageList* replies)
{
    if (what == "save"_sym)
    {
        // The path comes back later as "set_param/current_patch/...", and handleParam then sets
        // the question on the page shown here.
        reply(replies, "do/send_current_file_path");
        life.goToPage(Path("save"));
    }
    else if (what == "paste"_sym || what == "revert"_sym)
    {
        // The command name is also the page name, so "paste" goes to the "paste" page.
        life.goToPage(Path(what));
    }
    else if (what == "back"_sym)
    {
        life.goToPage(Path("out"));
    }
    else if (what == "move_out"_sym)
    {
        // Answers "busy" while the life cycle cannot take input; otherwise, from the home page the
        // popup closes, from any other page it handles "do/back", then answers "ok".
        if (life.isReadyForInput())
        {
            static const Path home("menu/home");
            handleMessage(Message(life.fromPage == home ? Path("do/close") : Path("do/back")),
                          replies);
            reply(replies, "ok");
        }
        else
        {
            reply(replies, "busy");
        }
    }
    else if (what == "update_paths"_sym)
    {
        // shownNode may be null, which skips the update.
        if (shownNode) shownNode->enableMenuLinks(*shownNode);
    }
    else
    {
        // First table match wins; a command found nowhere does nothing and sends no reply.
        for (const FlashCommand& c : kFlashCommands)
        {
            if (what != Symbol::hashOnly(c.command)) continue;
            life.flashWidget(Path(c.button));
            if (c.reply) reply(replies, c.reply);
            break;
        }
    }
}

void PopupFiles::handleParam(const Message& message, MessageList*)
{
    static const Symbol currentPatch("current_patch");
    // The size check guards address[1]; the value is the patch path as text.
    if (message.address.size() > 1 && message.address[1] == currentPatch)
        invokeMessageCallback(
            WidgetTree::widgetAt(shownNode, Path("menu/save/message")),
            Message(Path("set_prop/text"), Value(saveQuestion(message.value.getTextValue()))));
}

} // namespace kq
