// The quillon program: converts one mesh as its parameter file says.

#include "app/run.h"

int main(int argc, char** argv) {
    return zmainRun(argc, argv);
}
