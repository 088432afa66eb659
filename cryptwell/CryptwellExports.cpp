// The library's exports, by name, as plain C functions.
#include <new>

#include "cryptwell/Cryptwell.h"

#define CRYPTWELL_EXPORT extern "C" __attribute__((visibility("default")))

CRYPTWELL_EXPORT foundation::I_Cryptwell* QVAPI_CreateCryptwellInstance() {
    return new (std::nothrow) cryptwell::C_Cryptwell;
}

CRYPTWELL_EXPORT int QVAPI_Cryptwell_DecryptFile(foundation::I_Cryptwell* object, const char* source,
                                                 const char* destination, const char* password) {
    return object != nullptr ? object->DecryptFile(source, destination, password) : 0;
}

CRYPTWELL_EXPORT void QVAPI_Cryptwell_FreeObject(foundation::I_Cryptwell* object) {
    if (object != nullptr) {
        object->Release();
    }
}
