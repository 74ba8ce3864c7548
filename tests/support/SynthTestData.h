#pragma once

#include <string>

namespace kq::test
{

// The bytes of a fixture file in tests/synth/data (CR LF line ends kept); empty, with a test
// failure recorded, when it is missing.
std::string readSynthTestData(const char* name);

} // namespace kq::test
