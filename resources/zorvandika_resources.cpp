// Lists the icon sizes that resources/CMakeLists.txt builds in (it passes them as ZORVANDIKA_ICON_SIZES).
#include "zorvandika_resources.h"

namespace zorvandika::resources {

std::span<const int> iconSizes() {
    static constexpr int sizes[] = {ZORVANDIKA_ICON_SIZES};
    return sizes;
}

}  // namespace zorvandika::resources
