// Tells the program what the zorvandika_resources library holds beyond its fixed resource paths.
#pragma once

#include <span>

namespace zorvandika::resources {

// The pixel sizes of the window icon, each at ":/icons/zorvandika-<size>.png", smallest first: those the
// package installs for the desktop, up to 128 pixels.
std::span<const int> iconSizes();

}  // namespace zorvandika::resources
