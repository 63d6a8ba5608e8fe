#include "platform/locale/scoped_utf8_ctype.hpp"

namespace ondrel {

namespace {
// Created once and never freed: threads may hold it at any time.
locale_t utf8_ctype() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}
}  // namespace

ScopedUtf8Ctype::ScopedUtf8Ctype() {
    if (const locale_t loc = utf8_ctype()) {
        previous_ = uselocale(loc);
        switched_ = true;
    }
}

ScopedUtf8Ctype::~ScopedUtf8Ctype() {
    if (switched_) uselocale(previous_);
}

}  // namespace ondrel
