// Process entry: the one application object.
#include <cstdlib>

#include "app/application.h"

int main(int argc, char** argv) {
    // Static storage: the engine's tables of moves and positions are too
    // large for the stack.
    static Application application;
    // The status goes to exit() itself: the single-threaded web build's
    // main() ends after it was suspended for input, and a value it returns
    // then is lost.
    exit(application.run(argc, argv));
}
