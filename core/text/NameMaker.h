#pragma once

#include "core/text/Text.h"

namespace kq
{

// Makes letter names in sequence: A, B, ..., Z, BA, BB, ... (the counter in base 26 with the
// digits 'A' = 0 to 'Z' = 25).
class NameMaker
{
public:
    // The name of the counter, then advances the counter.
    Text nextName();

private:
    static constexpr int kBufferSize = 64;
    int mCounter{0};
    char mBuffer[kBufferSize]{};
};

} // namespace kq
