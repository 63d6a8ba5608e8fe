#pragma once
// The sidecar store slot (opened on first use) and the retention setting.

namespace ondrel {

class SidecarRegistry {};
class SidecarCachePolicy {};

}  // namespace ondrel
