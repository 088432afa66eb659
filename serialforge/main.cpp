// Serialforge: generates random or sequential serial-number list files for the main program's
// serial-number feature. The command line is not used.
#include "serialforge/SerialforgeApp.h"

int main(int argc, char** argv) {
    return serialforge::RunSerialforge(argc, argv);
}
