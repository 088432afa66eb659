/*
 * Hands the command line to RunFusewrightMP and returns its result as exit code.
 */
#include "fusewright_mp/FusewrightMPApp.h"

int main(int argc, char** argv) {
    return fusewright_mp::RunFusewrightMP(argc, argv);
}
