#include "core/text/NameMaker.h"

namespace kq
{

Text NameMaker::nextName()
{
    // The counter wraps through unsigned arithmetic instead of overflowing.
    auto n = static_cast<unsigned>(mCounter);
    mCounter = static_cast<int>(n + 1u);

    char digits[kBufferSize];
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('A' + n % 26);
        n /= 26;
    } while (n > 0 && count < kBufferSize - 1);
    for (int i = 0; i < count; ++i)
        mBuffer[i] = digits[count - 1 - i];
    mBuffer[count] = 0;
    return Text(mBuffer, static_cast<size_t>(count));
}

} // namespace kq
