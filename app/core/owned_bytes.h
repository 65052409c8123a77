#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace vesk {

// text as GLib bytes that own it (no copy); GIO keeps its own reference while it uses them.
std::shared_ptr<GBytes> ownedBytes(std::string text);

} // namespace vesk
