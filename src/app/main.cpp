// Process entry: the one application object.
#include "app/application.h"

int main(int argc, char** argv) {
    // Static storage: the engine's tables of moves and positions are too
    // large for the stack.
    static Application application;
    return application.run(argc, argv);
}
