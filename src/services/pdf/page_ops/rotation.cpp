/*
 * Reads a page's effective /Rotate, own or inherited, as a quarter turn from 0 to 270, and writes
 * a new one.
 */
#include "services/pdf/page_ops/rotation.hpp"

#include <set>

namespace ondrel::pdf {

// The remainder keeps its sign, so -90 becomes 270; halfway angles round up, 45 to 90 and 315 to
// 0.
std::int32_t snap_rotation(std::int32_t r) {
    std::int32_t m = r % 360;
    if (m < 0) m += 360;
    if (m < 45) return 0;
    if (m < 135) return 90;
    if (m < 225) return 180;
    if (m < 315) return 270;
    return 0;
}

std::int32_t page_rotation(QPDFObjectHandle page) {
    std::set<QPDFObjGen> visited;
    QPDFObjectHandle node = page;
    // A broken tree may loop through /Parent; each node is asked once.
    while (node.isDictionary()) {
        if (node.isIndirect() && !visited.insert(node.getObjGen()).second) break;
        if (node.hasKey("/Rotate")) {
            auto value = node.getKey("/Rotate");
            // A non-integer value ends the search at 0, without asking the ancestors.
            if (!value.isInteger()) return 0;
            // Only the low 32 bits count: 4294967386 reads as 90.
            return snap_rotation(static_cast<std::int32_t>(static_cast<std::uint32_t>(value.getIntValue())));
        }
        node = node.getKey("/Parent");
    }
    return 0;
}

// Stores the angle unsnapped on the page itself, where it overrides an inherited one.
void set_page_rotation(QPDFObjectHandle page, std::int32_t degrees) {
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
}

}  // namespace ondrel::pdf
