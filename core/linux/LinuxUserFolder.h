#pragma once

#include "core/text/TextPath.h"

namespace kq
{

// The per-user data folder on Linux for the given environment values (either may be null):
// xdgDataHome when it is absolute, else home / ".local" / "share" when home is absolute; empty
// otherwise.
TextPath linuxDataFolder(const char* xdgDataHome, const char* home);

} // namespace kq
