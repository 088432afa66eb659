// Calls into interfaces an object may offer: each call asks the object for one
// interface, calls its first operation with the values given, releases the
// interface and returns the operation's result. A null object gives
// 0x80070057. No object of the suite offers these interfaces; a host may.
#pragma once

#include <cstdint>

#include "foundation/runtime/Guid.h"
#include "foundation/runtime/Unknown.h"

namespace foundation {

// {8C9E5FBD-C704-4F54-94A3-1861FBA9D0CD}: two values and a switch.
inline constexpr GUID IID_IQVOptionalSwitch{
    0x8C9E5FBD, 0xC704, 0x4F54, {0x94, 0xA3, 0x18, 0x61, 0xFB, 0xA9, 0xD0, 0xCD}};
// {B6C7675E-88AD-44C2-9E4F-FEFF77E37336}: two values.
inline constexpr GUID IID_IQVOptionalPair{
    0xB6C7675E, 0x88AD, 0x44C2, {0x9E, 0x4F, 0xFE, 0xFF, 0x77, 0xE3, 0x73, 0x36}};
// {AE7EBDB5-91EB-41DB-838A-976A07B117D6}: two values.
inline constexpr GUID IID_IQVOptionalPairEx{
    0xAE7EBDB5, 0x91EB, 0x41DB, {0x83, 0x8A, 0x97, 0x6A, 0x07, 0xB1, 0x17, 0xD6}};
// {A977857A-963C-420B-878E-3DC94C1E43BE}: three values.
inline constexpr GUID IID_IQVOptionalTriple{
    0xA977857A, 0x963C, 0x420B, {0x87, 0x8E, 0x3D, 0xC9, 0x4C, 0x1E, 0x43, 0xBE}};
// {F732FF48-5DAD-412C-AD20-7926C414FB25}: three values.
inline constexpr GUID IID_IQVOptionalTripleEx{
    0xF732FF48, 0x5DAD, 0x412C, {0xAD, 0x20, 0x79, 0x26, 0xC4, 0x14, 0xFB, 0x25}};

class IQVOptionalSwitch : public IUnknown {
public:
    virtual uint32_t Call(uintptr_t first, uintptr_t second, int on) = 0;  // 3

protected:
    ~IQVOptionalSwitch() = default;
};

class IQVOptionalPair : public IUnknown {
public:
    virtual uint32_t Call(uintptr_t first, uintptr_t second) = 0;  // 3

protected:
    ~IQVOptionalPair() = default;
};

class IQVOptionalPairEx : public IUnknown {
public:
    virtual uint32_t Call(uintptr_t first, uintptr_t second) = 0;  // 3

protected:
    ~IQVOptionalPairEx() = default;
};

class IQVOptionalTriple : public IUnknown {
public:
    virtual uint32_t Call(uintptr_t first, uintptr_t second, uintptr_t third) = 0;  // 3

protected:
    ~IQVOptionalTriple() = default;
};

class IQVOptionalTripleEx : public IUnknown {
public:
    virtual uint32_t Call(uintptr_t first, uintptr_t second, uintptr_t third) = 0;  // 3

protected:
    ~IQVOptionalTripleEx() = default;
};

// The switch interface with 1 or 0; without it, the failure of the query.
uint32_t CallOptionalSwitchOn(IUnknown* object, uintptr_t first, uintptr_t second);
uint32_t CallOptionalSwitchOff(IUnknown* object, uintptr_t first, uintptr_t second);
// Without the interface: 0xA0010013.
uint32_t CallOptionalPair(IUnknown* object, uintptr_t first, uintptr_t second);
// Without the interface: 0x80004001.
uint32_t CallOptionalPairEx(IUnknown* object, uintptr_t first, uintptr_t second);
uint32_t CallOptionalTriple(IUnknown* object, uintptr_t first, uintptr_t second, uintptr_t third);
uint32_t CallOptionalTripleEx(IUnknown* object, uintptr_t first, uintptr_t second, uintptr_t third);

}  // namespace foundation
