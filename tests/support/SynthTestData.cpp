/*
 * Reads a fixture from tests/synth/data under the source root. The root is ROVOV_SOURCE_DIR when
 * set, otherwise three folders above this source file's compile-time path.
 */
#include "tests/support/SynthTestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kq::test
{

std::string readSynthTestData(const char* name)
{
    const char* sourceDir = std::getenv("ROVOV_SOURCE_DIR");
    const std::filesystem::path root =
        sourceDir ? std::filesystem::path(sourceDir)
                  : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const std::filesystem::path file = root / "tests" / "synth" / "data" / name;
    std::ifstream in(file, std::ios::binary);
    // EXPECT rather than ASSERT, since ASSERT cannot return a string; the test goes on and gets an
    // empty result.
    EXPECT_TRUE(in.good()) << "missing test data " << file;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kq::test
