#include "core/values/KeyFilter.h"

#include "core/text/Text.h"

namespace kq
{

bool KeyFilter::keep(const Path& path, std::string_view keyText)
{
    if (mKnown && mKnown(path, keyText)) return true;
    if (mLeftOut++ == 0)
    {
        // Cut at 200 bytes for a log line, then cleaned: the key is outside text.
        constexpr size_t kMaxKeyBytes = 200;
        const std::string_view cut = keyText.substr(0, kMaxKeyBytes);
        mFirstLeftOut = cleanUTF8(Text(cut.data(), cut.size())).toString();
    }
    return false;
}

} // namespace kq
