// Used until the page's build output is compiled in.
#include "lib/assets/embedded_asset_table.hpp"

namespace ondrel {

EmbeddedAssetTable embedded_asset_table() { return {}; }

}  // namespace ondrel
