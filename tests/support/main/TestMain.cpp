// The main of every test program. A program holds the tests of all the test
// files of one folder; `--source=<path under tests/>` runs only the tests
// written in that file, so each file's tests can run in a process of their own
// (ctest runs them so). A --gtest_filter given as well narrows them further.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the test was written in the file at `source` (a path under tests/).
bool writtenIn(const testing::TestInfo& info, const std::string& source)
{
    const std::string file = info.file();
    return file == source || endsWith(file, "/" + source);
}

// Adds every test not written in `source` to the filter's negative patterns;
// false when no test of the program was written there.
bool keepOnlyTestsOf(const std::string& source)
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string others;
    int mine = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
    {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
        {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (writtenIn(info, source))
            {
                ++mine;
                continue;
            }
            others += others.empty() ? "" : ":";
            others += std::string(info.test_suite_name()) + "." + info.name();
        }
    }
    if (mine == 0) return false;
    if (others.empty()) return true;
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    GTEST_FLAG_SET(filter, filter + others);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    constexpr const char* kSource = "--source=";
    if (argc > 2 || (argc == 2 && std::strncmp(argv[1], kSource, std::strlen(kSource)) != 0))
    {
        std::fprintf(stderr, "usage: %s [gtest flags] [--source=<test file path under tests/>]\n", argv[0]);
        return 2;
    }
    if (argc == 2)
    {
        const std::string source = argv[1] + std::strlen(kSource);
        if (!keepOnlyTestsOf(source))
        {
            std::fprintf(stderr, "no test of this program is written in %s\n", source.c_str());
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
