/*
 * NameMaker::nextName is expected to count from zero in base 26, with the letters A to Z as digits
 * and no leading A-padding. So call 27 gives "BA" (26 = 1 * 26 + 0), and call 677 gives "BAA" (676
 * = 26^2).
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/NameMaker.h"

namespace kq
{
namespace
{

TEST(NameMaker, CountsInBase26WithLetterDigits)
{
    NameMaker maker;
    std::string names[700];
    for (auto& n : names)
    {
        const Text t = maker.nextName();
        n.assign(t.getText(), t.lengthInBytes());
    }
    EXPECT_EQ(names[0], "A");   // first call
    EXPECT_EQ(names[25], "Z");  // 26th
    EXPECT_EQ(names[26], "BA"); // 27th: 26 = 1 * 26 + 0
    EXPECT_EQ(names[51], "BZ");
    EXPECT_EQ(names[675], "ZZ");
    EXPECT_EQ(names[676], "BAA"); // 676 = 26^2
}

} // namespace
} // namespace kq
