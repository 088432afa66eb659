// The library's one export, a plain C function.
#include "ideprobe/BodyInformation.h"
#include "ideprobe/Ideprobe.h"

extern "C" __attribute__((visibility("default"))) int GetIDEInformation(const char* binPath,
                                                                        uint8_t* record) {
    return ideprobe::ReadBodyInformation(binPath, record);
}
