/*
 * Turns a text prefix into the paths of numbered steps and answers whether a given path belongs to
 * that family. setPrefix has to run before path and knows give useful answers. Until then, or with
 * a non-text or empty prefix, every path is empty and knows is false.
 */
#include "product/panels/sequencer/StepParamFamily.h"

#include <algorithm>
#include <string>

namespace kq
{

namespace
{

// Byte length of the text without its trailing decimal digits.
size_t lengthWithoutTrailingDigits(const Text& text)
{
    size_t n = text.lengthInBytes();
    const char* bytes = text.getText();
    // Only ASCII digits count, so "seq/value12" stops at length 9.
    while (n > 0 && bytes[n - 1] >= '0' && bytes[n - 1] <= '9')
        --n;
    return n;
}

} // namespace

void StepParamFamily::setPrefix(const Value& prefixProperty)
{
    mPrefix = prefixProperty.getType() == Value::kText ? prefixProperty.getTextValue() : Text();
    if (empty())
    {
        mPaths.fill(Path());
        return;
    }
    const std::string base(mPrefix.getText(), mPrefix.lengthInBytes());
    for (int i = 0; i < kMaxSteps; ++i)
        mPaths[static_cast<size_t>(i)] = Path((base + std::to_string(i)).c_str());
}

const Path& StepParamFamily::path(int i) const
{
    return mPaths[static_cast<size_t>(std::clamp(i, 0, kMaxSteps - 1))];
}

bool StepParamFamily::knows(const Path& param) const
{
    if (empty()) return false;
    const Text text = param.toText('/');
    const size_t n = lengthWithoutTrailingDigits(text);
    return n == mPrefix.lengthInBytes() && std::equal(text.getText(), text.getText() + n, mPrefix.getText());
}

int StepParamFamily::trailingNumber(const Path& param)
{
    const Text text = param.toText('/');
    const size_t start = lengthWithoutTrailingDigits(text);
    const size_t end = text.lengthInBytes();
    // Six digits at most (999999) keeps the accumulated number within int range.
    if (start == end || end - start > 6) return -1;
    int number = 0;
    for (size_t i = start; i < end; ++i)
        number = number * 10 + (text.getText()[i] - '0');
    return number;
}

} // namespace kq
