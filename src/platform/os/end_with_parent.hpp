#pragma once
// A program started by a helper (the stand-in's runner) asks, with ONDREL_END_WITH_PARENT=1, to be
// sent SIGTERM when that helper ends, so no window outlives it.

namespace ondrel {

void end_with_parent_if_asked();

}  // namespace ondrel
