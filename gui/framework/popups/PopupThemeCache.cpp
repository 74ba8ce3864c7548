#include "gui/framework/popups/PopupThemeCache.h"

#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{
// The words of a text split at white space (Unicode White_Space).
std::vector<Text> splitWords(const Text& text)
{
    std::vector<Text> words;
    const char* wordStart = nullptr;
    for (auto it = text.begin(); it != text.end(); ++it)
    {
        if (isNotWhitespace(*it))
        {
            if (!wordStart) wordStart = it.getPosition();
        }
        else if (wordStart)
        {
            words.emplace_back(wordStart, static_cast<size_t>(it.getPosition() - wordStart));
            wordStart = nullptr;
        }
    }
    if (wordStart)
    {
        const char* end = text.getText() + text.lengthInBytes();
        words.emplace_back(wordStart, static_cast<size_t>(end - wordStart));
    }
    return words;
}
} // namespace

const PropertyTree& PopupThemeCache::update(const PropertyTree& theme)
{
    const Value& generation = theme.valueAt("theme_generation");
    if (mBuilt && generation == mGeneration) return mProperties;

    mProperties = theme;
    const Path popup("popup");
    for (const Text& word : splitWords(theme.textAt(Path("popup/keys"))))
    {
        const Path key(word);
        if (key.empty()) continue;
        // Only a node that holds a value counts as an override; a node that
        // merely leads to deeper keys does not wipe the copied value.
        const Value& popupValue = theme.valueAt(popup + key);
        if (popupValue) mProperties.setProperty(key, popupValue);
    }
    mGeneration = generation;
    mBuilt = true;
    return mProperties;
}

} // namespace kq
