/*
 * Tests how file dialogs run through an external chooser program. chooserArguments turns a dialog
 * mode, start folder, default name, filters and home folder into the argv for zenity or kdialog.
 * findChooserProgram picks one of them from a PATH string and a desktop name. nativeFileDialog and
 * showSaveFileDialog run the program and turn its output and exit status into a chosen path or a
 * cancel. The argument tests start no process. The StandInChooser fixture puts logging scripts on
 * PATH so that whole runs can be checked.
 */
#include "core/files/FileDialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/linux/LinuxFileDialog.h"
#include "tests/support/ScratchFolder.h"

namespace
{

namespace fs = std::filesystem;
using kq::ChooserKind;
using kq::ChooserProgram;
using kq::Text;
using kq::TextPath;
using Args = std::vector<std::string>;

// Copies lengthInBytes bytes of the file-system text so paths compare as std::string.
std::string str(const TextPath& p)
{
    const Text t = p.toFileSystemText();
    return std::string(t.getText(), t.lengthInBytes());
}

// Owns a dialog filter list for one test.
struct Filters
{
    // Parses specs of the form "Label:ext,ext;Label:ext" and frees the list when the object dies,
    // so list may only be used while the Filters object is alive.
    explicit Filters(const char* spec) : list(kq::parseDialogFilters(spec)) {}
    ~Filters() { kq::freeDialogFilters(list); }
    kq::DialogFilter* list;
};

TEST(ChooserArguments, Zenity)
{
    const ChooserProgram zenity{ChooserKind::kZenity, "/usr/bin/zenity"};
    Filters presets("Preset files:kqpreset");
    // The "|" in "Odd|label" must not reach the argument as-is, because " | " separates a label
    // from its patterns; the expected argument shows it turned into a space.
    Filters images("Images:png,jpg;Odd|label:x");
    const std::string longName = std::string(254, 'a') + "\xC3\xA9"; // 256 bytes
    // A folder gains a trailing slash before the name, a relative folder falls back to home, and
    // with no folder the --filename argument is left out. The 256-byte name is cut back to its 254
    // 'a's, so the two-byte character is dropped whole rather than split.
    struct Case
    {
        const char* name;
        int mode;
        const char* folder;
        const char* defaultName;
        const kq::DialogFilter* filters;
        const char* home;
        Args expected;
    } cases[] = {
        {"open",
         kq::kOpenFileDialog,
         "/home/u/Presets",
         nullptr,
         presets.list,
         nullptr,
         {"/usr/bin/zenity", "--file-selection", "--filename=/home/u/Presets/",
          "--file-filter=Preset files | *.kqpreset"}},
        {"save",
         kq::kSaveFileDialog,
         "/home/u/Presets/",
         "My patch.kqpreset",
         presets.list,
         nullptr,
         {"/usr/bin/zenity", "--file-selection", "--save", "--confirm-overwrite",
          "--filename=/home/u/Presets/My patch.kqpreset",
          "--file-filter=Preset files | *.kqpreset"}},
        {"folder ignores name and filters",
         kq::kChooseFolderDialog,
         "/data",
         "x.kqpreset",
         presets.list,
         nullptr,
         {"/usr/bin/zenity", "--file-selection", "--directory", "--filename=/data/"}},
        {"several filters, reserved characters in labels",
         kq::kOpenFileDialog,
         "/",
         nullptr,
         images.list,
         nullptr,
         {"/usr/bin/zenity", "--file-selection", "--filename=/",
          "--file-filter=Images | *.png *.jpg", "--file-filter=Odd label | *.x"}},
        {"relative folder replaced by home",
         kq::kSaveFileDialog,
         "rel/dir",
         "n",
         nullptr,
         "/home/u",
         {"/usr/bin/zenity", "--file-selection", "--save", "--confirm-overwrite",
          "--filename=/home/u/n"}},
        {"nothing known",
         kq::kOpenFileDialog,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"/usr/bin/zenity", "--file-selection"}},
        {"long name cut at a character",
         kq::kSaveFileDialog,
         "/f",
         longName.c_str(),
         nullptr,
         nullptr,
         {"/usr/bin/zenity", "--file-selection", "--save", "--confirm-overwrite",
          "--filename=/f/" + std::string(254, 'a')}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kq::chooserArguments(zenity, c.mode, c.folder, c.defaultName, c.filters, c.home),
                  c.expected)
            << c.name;
    }
}

TEST(ChooserArguments, KDialog)
{
    const ChooserProgram kdialog{ChooserKind::kKDialog, "/usr/bin/kdialog"};
    Filters presets("Preset files:kqpreset;Any:a,b");
    // Filters join as "patterns|label" lines separated by newlines. The name "-rf name" reaches
    // kdialog only inside "/p/-rf name", so it cannot read as an option. With neither folder nor
    // home there is no positional argument at all, which keeps a bare "-x" out.
    struct Case
    {
        const char* name;
        int mode;
        const char* folder;
        const char* defaultName;
        const char* home;
        Args expected;
    } cases[] = {
        {"open",
         kq::kOpenFileDialog,
         "/p",
         nullptr,
         nullptr,
         {"/usr/bin/kdialog", "--getopenfilename", "/p", "*.kqpreset|Preset files\n*.a *.b|Any"}},
        {"save",
         kq::kSaveFileDialog,
         "/p",
         "-rf name",
         nullptr,
         {"/usr/bin/kdialog", "--getsavefilename", "/p/-rf name",
          "*.kqpreset|Preset files\n*.a *.b|Any"}},
        {"folder",
         kq::kChooseFolderDialog,
         "/p",
         "x",
         nullptr,
         {"/usr/bin/kdialog", "--getexistingdirectory", "/p"}},
        {"no folder: home",
         kq::kOpenFileDialog,
         nullptr,
         nullptr,
         "/home/u",
         {"/usr/bin/kdialog", "--getopenfilename", "/home/u",
          "*.kqpreset|Preset files\n*.a *.b|Any"}},
        {"no folder, no home: no positional argument that could read as an option",
         kq::kSaveFileDialog,
         nullptr,
         "-x",
         nullptr,
         {"/usr/bin/kdialog", "--getsavefilename"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(
            kq::chooserArguments(kdialog, c.mode, c.folder, c.defaultName, presets.list, c.home),
            c.expected)
            << c.name;
    }
}

// A folder on PATH holding stand-in chooser programs. Each records its arguments (NUL after
// each) and prints the reply and exits with the status given in the environment.
class StandInChooser : public ::testing::Test
{
protected:
    // Each ScopedEnvironment sets or clears one variable for the life of the test. PATH holds only
    // bin, so only installed scripts are found, and the desktop variable is cleared so it cannot
    // steer the choice. scratch must stay declared before these members, because bin() and the log
    // path read it during this initialization.
    StandInChooser()
        : path("PATH", bin().c_str()), desktop("XDG_CURRENT_DESKTOP", nullptr),
          log("KQ_CHOOSER_LOG", (scratch.path() / "args").c_str()),
          reply("KQ_CHOOSER_REPLY", nullptr), status("KQ_CHOOSER_STATUS", nullptr)
    {
    }

    std::string bin() const { return (scratch.path() / "bin").string(); }

    // The script appends each argument followed by a NUL to the log, prints the reply and a
    // newline, and exits with the given status, 0 when that is unset.
    void install(const char* name)
    {
        const fs::path program =
            scratch.write(std::string("bin/") + name,
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$KQ_CHOOSER_LOG\"; done\n"
                          "printf '%s\\n' \"$KQ_CHOOSER_REPLY\"\n"
                          "exit \"${KQ_CHOOSER_STATUS:-0}\"\n");
        // Without the execute bits the file would not be run as a program from PATH.
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }

    // The arguments the stand-in received (without the program), and forget them.
    Args received()
    {
        // The script appends to the log, so deleting it here leaves the next run an empty log.
        const std::string all = scratch.read("args");
        fs::remove(scratch.path() / "args");
        Args args;
        size_t start = 0;
        // Each argument ends in a NUL, so "a\0b\0" splits into {"a", "b"} with nothing left over.
        for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(all.substr(start, end - start));
        return args;
    }

    void answer(const char* text, const char* exitStatus = "0")
    {
        // The script reads these variables on every run; the ScopedEnvironment members reply and
        // status undo the change when the test ends.
        setenv("KQ_CHOOSER_REPLY", text, 1);
        setenv("KQ_CHOOSER_STATUS", exitStatus, 1);
    }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment path, desktop, log, reply, status;
};

// Nothing is chosen, and the user did not cancel: the dialog failed.
TEST_F(StandInChooser, NoChooserChoosesNothingAndIsNoCancel)
{
    // The flag starts true, so the check below proves that the call wrote false.
    bool cancelled = true;
    // No script is installed and PATH holds only bin, so no chooser is found.
    EXPECT_EQ(kq::nativeFileDialog(kq::kOpenFileDialog, "/", nullptr, nullptr, &cancelled), nullptr);
    EXPECT_FALSE(cancelled);
    cancelled = true;
    EXPECT_TRUE(
        kq::showSaveFileDialog(TextPath(Text("/x")), Text("a.wav"), Text(), &cancelled).empty());
    EXPECT_FALSE(cancelled);
}

// Exit status 1 means a cancel, whatever the output. Any other nonzero status is a failure and not
// a cancel. Status 0 with empty or relative output chooses nothing, and only the first line of
// output is used.
TEST_F(StandInChooser, ChoicesAndRefusals)
{
    install("zenity");
    struct Case
    {
        const char *output, *exitStatus, *expected; // expected null: nothing chosen
        bool cancelled; // status 1: the user closed the dialog
    } cases[] = {
        {"/home/u/chosen.kqpreset", "0", "/home/u/chosen.kqpreset", false},
        {"/with space/\xF0\x9F\x8E\xB9.scl", "0", "/with space/\xF0\x9F\x8E\xB9.scl", false},
        {"/home/u/x", "1", nullptr, true},
        {"", "1", nullptr, true},
        {"", "255", nullptr, false},
        {"", "5", nullptr, false},
        {"", "0", nullptr, false},
        {"relative/path", "0", nullptr, false},
        {"/a\n/b", "0", "/a", false},
    };
    for (const auto& c : cases)
    {
        answer(c.output, c.exitStatus);
        // Starting from the opposite of the expected value proves that the call always sets the
        // flag.
        bool cancelled = !c.cancelled;
        char* chosen =
            kq::nativeFileDialog(kq::kOpenFileDialog, "/start", nullptr, nullptr, &cancelled);
        EXPECT_EQ(cancelled, c.cancelled) << c.output << " status " << c.exitStatus;
        if (c.expected)
        {
            ASSERT_NE(chosen, nullptr) << c.output;
            EXPECT_STREQ(chosen, c.expected);
        }
        else
        {
            EXPECT_EQ(chosen, nullptr) << c.output;
        }
        // The caller owns the returned string and releases it with free.
        std::free(chosen);
        // Clears the log so the next case starts empty.
        received();
    }
}

TEST_F(StandInChooser, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    install("zenity");
    answer("/chosen");
    // The string holds command substitution, backticks, a pipe, a separator, a glob and quotes. If
    // any shell read it, touch would create "pwned" in scratch.
    const std::string hostile = "$(touch " + scratch.str() + "/pwned); `touch x` | ; * ' \"";
    const std::string folder = "/tmp/" + hostile;
    char* chosen =
        kq::nativeFileDialog(kq::kSaveFileDialog, folder.c_str(), hostile.c_str(), nullptr);
    ASSERT_NE(chosen, nullptr);
    std::free(chosen);
    EXPECT_EQ(received(), (Args{"--file-selection", "--save", "--confirm-overwrite",
                                "--filename=" + folder + "/" + hostile}));
    EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

// With only kdialog installed, it is used.
TEST_F(StandInChooser, KDialogIsUsedWhenZenityIsMissingOrOnKde)
{
    install("kdialog");
    answer("/k/chosen");
    char* chosen = kq::nativeFileDialog(kq::kChooseFolderDialog, "/k", nullptr, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/k/chosen");
    std::free(chosen);
    EXPECT_EQ(received(), (Args{"--getexistingdirectory", "/k"}));

    // With both installed, zenity wins unless the desktop list contains KDE, as in "ubuntu:KDE".
    install("zenity");
    ChooserProgram program;
    ASSERT_TRUE(kq::findChooserProgram(bin().c_str(), nullptr, program));
    EXPECT_EQ(program.kind, ChooserKind::kZenity);
    ASSERT_TRUE(kq::findChooserProgram(bin().c_str(), "ubuntu:KDE", program));
    EXPECT_EQ(program.kind, ChooserKind::kKDialog);
    // The relative entry and the empty entries are not searched, so no chooser is found.
    EXPECT_FALSE(kq::findChooserProgram("relative/bin::", nullptr, program));
}

// With an empty spec, the filter comes from the default name's extension. ".pld" and ".wav" get a
// named filter, while ".txt" gets none but its extension is still added to the reply. A reply with
// no extension takes the default's or the filter's extension, and a reply that has an extension
// keeps it.
TEST_F(StandInChooser, SaveDialogFiltersAndExtensions)
{
    install("zenity");
    const std::string folder = scratch.str() + "/presets";
    struct Case
    {
        const char *defaultName, *spec, *reply, *filterArgument, *expected;
    } cases[] = {
        {"partial.pld", "", "/out/chosen", "--file-filter=Peldor partials | *.pld",
         "/out/chosen.pld"},
        {"sound.wav", "", "/out/chosen", "--file-filter=WAV audio | *.wav", "/out/chosen.wav"},
        {"notes.txt", "", "/out/chosen", nullptr, "/out/chosen.txt"},
        {"untitled", "Preset files:kqpreset", "/out/chosen",
         "--file-filter=Preset files | *.kqpreset", "/out/chosen.kqpreset"},
        {"untitled", "Preset files:kqpreset", "/out/has.ext",
         "--file-filter=Preset files | *.kqpreset", "/out/has.ext"},
    };
    for (const auto& c : cases)
    {
        answer(c.reply);
        const TextPath result = kq::showSaveFileDialog(kq::fromNativePathText(Text(folder.c_str())),
                                                       Text(c.defaultName), Text(c.spec));
        EXPECT_EQ(str(result), c.expected) << c.defaultName;
        EXPECT_TRUE(result.hasRoot());
        Args expected{"--file-selection", "--save", "--confirm-overwrite",
                      "--filename=" + folder + "/" + c.defaultName};
        if (c.filterArgument) expected.push_back(c.filterArgument);
        EXPECT_EQ(received(), expected) << c.defaultName;
    }

    // Status 1 gives the empty path and sets cancelled, even though the script printed a path.
    answer("/out/ignored", "1");
    bool cancelled = false;
    EXPECT_TRUE(
        kq::showSaveFileDialog(TextPath(Text("/x")), Text("a.kqpreset"), Text(), &cancelled).empty())
        << "a cancelled dialog gives the empty path";
    EXPECT_TRUE(cancelled);
}

} // namespace
