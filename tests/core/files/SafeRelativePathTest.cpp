/*
 * Checks that safeRelativePath accepts outside text only when every element is a plain, non-empty
 * name, and refuses anything else by returning an empty path. Among the refused forms are '.' and
 * '..' elements, a leading '/', backslash forms, doubled or trailing '/', embedded NULs, elements
 * longer than 255 bytes and more than 15 elements. isSafeRelativePath applies the same rules to
 * paths built by other code, for example through append. getSafeUserFilePath then joins an
 * accepted name under the user data folder, with HOME pointed at a scratch folder.
 */
#include "core/files/SafeRelativePath.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/FileAccess.h"
#include "tests/support/ScratchFolder.h"

namespace
{

using kq::Text;
using kq::TextPath;

std::string str(const TextPath& p)
{
    const Text t = p.toFileSystemText();
    return std::string(t.getText(), t.lengthInBytes());
}

TEST(SafeRelativePath, NamesFromOutside)
{
    const std::string longElement(255, 'x');
    const std::string tooLong(256, 'x');
    struct Case
    {
        std::string name;
        const char* expected; // null: refused
    } cases[] = {
        {"Bass", "Bass"},
        {"MIDI Programs/Bass", "MIDI Programs/Bass"},
        {"a.b/..c/...", "a.b/..c/..."},
        {"\xC3\x89mile \xF0\x9F\x8E\xB9", "\xC3\x89mile \xF0\x9F\x8E\xB9"},
        {longElement, longElement.c_str()},
        {"", nullptr},
        {"..", nullptr},
        {".", nullptr},
        {"a/../../etc/passwd", nullptr},
        {"../x", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share", nullptr},
        {"a\\..\\b", nullptr},
        {"a//b", nullptr},
        {"a/", nullptr},
        {std::string("good\0/../bad", 12), nullptr},
        {std::string("a\0b", 3), nullptr},
        {tooLong, nullptr},
        {"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15", "1/2/3/4/5/6/7/8/9/10/11/12/13/14/15"},
        {"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16", nullptr},
    };
    for (const auto& c : cases)
    {
        // The Text gets an explicit size, so names with an embedded NUL reach the check whole
        // instead of being cut short at the NUL.
        const TextPath path = kq::safeRelativePath(Text(c.name.data(), c.name.size()));
        if (c.expected)
        {
            EXPECT_EQ(str(path), c.expected);
            EXPECT_FALSE(path.hasRoot());
            EXPECT_TRUE(kq::isSafeRelativePath(path));
        }
        else
        {
            // Refusal is signalled only by an empty path, so callers must test for it.
            EXPECT_TRUE(path.empty()) << "accepted: " << c.name;
        }
    }
}

TEST(SafeRelativePath, PathsBuiltElsewhereAreChecked)
{
    // An empty path counts as unsafe, which keeps refusals from safeRelativePath from passing this
    // check.
    EXPECT_FALSE(kq::isSafeRelativePath(TextPath()));
    EXPECT_FALSE(kq::isSafeRelativePath(TextPath(Text("/abs/x"))));
    EXPECT_TRUE(kq::isSafeRelativePath(TextPath(Text("a/b"))));
    TextPath withDots(Text("a"));
    withDots.append(Text(".."));
    EXPECT_FALSE(kq::isSafeRelativePath(withDots));
    TextPath withNul(Text("a"));
    withNul.append(Text("x\0y", 3));
    EXPECT_FALSE(kq::isSafeRelativePath(withNul));
    TextPath withEmpty(Text("a"));
    withEmpty.append(Text());
    EXPECT_FALSE(kq::isSafeRelativePath(withEmpty));
}

TEST(SafeRelativePath, UserFilePathsStayInsideTheirFolder)
{
    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home("HOME", scratch.str().c_str());
    // With XDG_DATA_HOME unset, the data folder comes from HOME, which gives the ".local/share"
    // part of the expected path.
    kq::test::ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
    const Text maker("Revozur Labs"), product("Rovov 2");
    const kq::Symbol presets("presets");

    EXPECT_EQ(str(kq::getSafeUserFilePath(maker, product, presets, Text("MIDI Programs/Bass"))),
              scratch.str() + "/.local/share/Revozur Labs/Rovov 2/MIDI Programs/Bass.kqpreset");
    // Each hostile name must give an empty path, never one that resolves outside the user folder.
    for (const char* hostile : {"../../../../etc/passwd", "/etc/passwd", "..", ""})
    {
        EXPECT_TRUE(kq::getSafeUserFilePath(maker, product, presets, Text(hostile)).empty())
            << hostile;
    }
}

} // namespace
