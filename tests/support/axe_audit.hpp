#pragma once
// axe-core over what the real window shows: the accessibility faults a screen-reader or keyboard user
// meets, as the page's own tests find them in a test document, here with the real layout and colours.

#include <string>
#include <vector>

#include "support/webdriver_client.hpp"

namespace ondrel::testing {

// The violations of impact "serious" or "critical" in the window's document now, each as
// "<rule> (<impact>): <first target>[, …]"; empty when there is none.
std::vector<std::string> grave_axe_violations(WebDriverSession& session);

}  // namespace ondrel::testing
