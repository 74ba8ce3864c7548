/*
 * GoogleTest printers for Value and Path. They sit in namespace kq beside the types, so gtest
 * finds them by argument-dependent lookup.
 */
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "core/text/Path.h"
#include "core/values/Value.h"

namespace kq
{

// GoogleTest printers: a value as its type and contents, a path as its text.
inline void PrintTo(const Value& v, std::ostream* os)
{
    // Each known type returns from its case; any other type value reaches the numeric fallback
    // after the switch.
    switch (v.getType())
    {
    case Value::kUndefined:
        *os << "undefined";
        return;
    case Value::kFloat:
        *os << "float " << v.getFloatValue();
        return;
    case Value::kInt:
        *os << "int " << v.getIntValue();
        return;
    case Value::kText:
        *os << "text \"" << v.getTextValue().toString() << "\"";
        return;
    case Value::kBlob:
        *os << "blob of " << v.size() << " bytes";
        return;
    case Value::kFloatArray:
    {
        *os << "float array [";
        for (size_t i = 0; i < v.getFloatArraySize(); ++i)
            *os << (i ? ", " : "") << v.getFloatArrayPtr()[i];
        *os << "]";
        return;
    }
    }
    *os << "type " << static_cast<unsigned>(v.getType());
}

inline void PrintTo(const Path& p, std::ostream* os)
{
    *os << "path \"" << p.toText().toString() << "\"";
}

} // namespace kq
