#pragma once
// Switches the calling thread (only) to a UTF-8 character type while alive, so that libraries which
// convert text through the current locale (libarchive's entry names) produce UTF-8 whatever the
// process locale is.

#include <locale.h>

namespace ondrel {

class ScopedUtf8Ctype {
public:
    ScopedUtf8Ctype();
    ~ScopedUtf8Ctype();
    ScopedUtf8Ctype(const ScopedUtf8Ctype&) = delete;
    ScopedUtf8Ctype& operator=(const ScopedUtf8Ctype&) = delete;

private:
    locale_t previous_ = nullptr;
    bool switched_ = false;
};

}  // namespace ondrel
