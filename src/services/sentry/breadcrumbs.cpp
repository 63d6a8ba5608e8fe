#include "services/sentry/breadcrumbs.hpp"

namespace ondrel::sentry {

void BreadcrumbRing::add(Json crumb) {
    if (capacity_ == 0) return;
    const std::lock_guard lock(mutex_);
    if (crumbs_.size() == capacity_) crumbs_.pop_front();
    crumbs_.push_back(std::move(crumb));
}

Json BreadcrumbRing::snapshot() const {
    const std::lock_guard lock(mutex_);
    Json out = Json::array();
    for (const auto& c : crumbs_) out.push_back(c);
    return out;
}

}  // namespace ondrel::sentry
