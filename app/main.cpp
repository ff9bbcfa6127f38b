#include "app/Application.h"

int main(int argc, char** argv) {
    sarnovik::RunSarnovik(argc, argv);
    return 0;  // however the window was closed
}
