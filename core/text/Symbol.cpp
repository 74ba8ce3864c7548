/*
 * The constructors register their text in the process-wide registry and keep only its hash, and
 * getText reads the text back from there. A null text registers as the empty text.
 */
#include "core/text/Symbol.h"

#include <cstring>

#include "core/text/SymbolRegistry.h"

namespace kq
{

Symbol::Symbol(const char* text)
    : mHash(SymbolRegistry::instance().registerText(text, text ? std::strlen(text) : 0))
{
}

Symbol::Symbol(const char* bytes, size_t count)
    : mHash(SymbolRegistry::instance().registerText(bytes, count))
{
}

Symbol::Symbol(const Text& text)
    : mHash(SymbolRegistry::instance().registerText(text.getText(), text.lengthInBytes()))
{
}

const Text& Symbol::getText() const
{
    return SymbolRegistry::instance().textForHash(mHash);
}

} // namespace kq
