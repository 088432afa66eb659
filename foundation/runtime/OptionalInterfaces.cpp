/*
 * Calls an operation on an object that may or may not support the interface it belongs to. Each
 * public function names an interface, its identifier and the result for a missing interface, and
 * CallOptional does the query, the call and the release.
 */
#include "foundation/runtime/OptionalInterfaces.h"

namespace foundation {

namespace {

// Asks object for Interface and calls its first operation; missing = 0 passes
// the query's own failure on.
template <typename Interface, typename... Values>
uint32_t CallOptional(IUnknown* object, const GUID& iid, uint32_t missing, Values... values) {
    if (object == nullptr) {
        return kQVResultInvalidArg;
    }
    void* found = nullptr;
    const uint32_t queried = object->QueryInterface(iid, &found);
    // A query that succeeds but gives a null pointer counts as missing too; without a substitute
    // it becomes kQVResultNoInterface, so success is not reported.
    if (queried != kQVResultOk || found == nullptr) {
        if (missing != 0) {
            return missing;
        }
        return queried != kQVResultOk ? queried : kQVResultNoInterface;
    }
    auto* target = static_cast<Interface*>(found);
    // The result is kept before Release, which may end the object's life.
    const uint32_t result = target->Call(values...);
    target->Release();
    return result;
}

}  // namespace

// The trailing 1 means on, and CallOptionalSwitchOff passes 0 instead. The missing value of 0 lets
// the query's own failure code reach the caller.
uint32_t CallOptionalSwitchOn(IUnknown* object, uintptr_t first, uintptr_t second) {
    return CallOptional<IQVOptionalSwitch>(object, IID_IQVOptionalSwitch, 0, first, second, 1);
}

uint32_t CallOptionalSwitchOff(IUnknown* object, uintptr_t first, uintptr_t second) {
    return CallOptional<IQVOptionalSwitch>(object, IID_IQVOptionalSwitch, 0, first, second, 0);
}

// Every failed query turns into kQVResultInterfaceMissing here, while the functions below give
// kQVResultNotImplemented.
uint32_t CallOptionalPair(IUnknown* object, uintptr_t first, uintptr_t second) {
    return CallOptional<IQVOptionalPair>(object, IID_IQVOptionalPair, kQVResultInterfaceMissing, first, second);
}

uint32_t CallOptionalPairEx(IUnknown* object, uintptr_t first, uintptr_t second) {
    return CallOptional<IQVOptionalPairEx>(object, IID_IQVOptionalPairEx, kQVResultNotImplemented, first,
                                           second);
}

uint32_t CallOptionalTriple(IUnknown* object, uintptr_t first, uintptr_t second, uintptr_t third) {
    return CallOptional<IQVOptionalTriple>(object, IID_IQVOptionalTriple, kQVResultNotImplemented, first,
                                           second, third);
}

uint32_t CallOptionalTripleEx(IUnknown* object, uintptr_t first, uintptr_t second, uintptr_t third) {
    return CallOptional<IQVOptionalTripleEx>(object, IID_IQVOptionalTripleEx, kQVResultNotImplemented, first,
                                             second, third);
}

}  // namespace foundation
