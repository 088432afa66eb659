/*
 * Hands the process arguments to RunFusewright and returns its exit code.
 */
#include "fusewright/support/FusewrightApp.h"

int main(int argc, char** argv) {
    return fusewright::RunFusewright(argc, argv);
}
