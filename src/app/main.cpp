#include <cstdlib>

#include "app/startup.hpp"

int main(int argc, char** argv) {
    // The event loop ends the process; nothing runs after it.
    std::exit(ondrel::run(argc, argv));
}
