/*
 * Opens the built library by path, looks up its functions by name and compares their answers with
 * SystemIdentity's view of the same process, so the expected values fit root and an ordinary user
 * alike.
 */
#include <gtest/gtest.h>

#include "elevrun/Elevrun.h"
#include "elevrun/Runas.h"
#include "elevrun/SystemIdentity.h"
#include "platform/DynLib.h"
#include "platform/testing/ScopedEnv.h"

namespace elevrun {
namespace {

TEST(ElevrunExports, LoadedByPathTheRightsMatchTheProcess) {
    // The function pointers taken below are valid only while the library stays loaded, so this
    // object must outlive their use.
    platform::DynLib library;
    ASSERT_TRUE(library.Open(FW_ELEVRUN_LIBRARY)) << library.Error();
    ASSERT_NE(library.Function<RunasUserWFunction>("RunasUserW"), nullptr);
    ASSERT_NE(library.Function<RunasUserAFunction>("RunasUserA"), nullptr);
    auto isElevated = library.Function<IsElevatedFunction>("IsElevated");
    auto isAdmin = library.Function<IsUserAdminPrivilegeFunction>("IsUserAdminPrivilege");
    ASSERT_NE(isElevated, nullptr);
    ASSERT_NE(isAdmin, nullptr);
    // Nothing else leaves the library.
    EXPECT_EQ(library.Symbol("_ZN7elevrun5Runas9RunasUserERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES8_S8_bbb"),
              nullptr);

    SystemIdentity identity;
    const bool elevated = identity.EffectiveUid() == 0 || identity.HasEffectiveCapability(kRawIoCapability);
    EXPECT_EQ(isElevated(), elevated ? 1 : 0);
    {
        fwtest::ScopedEnv none("FUSEWRIGHT_EMULATOR", nullptr);
        EXPECT_EQ(isAdmin(), elevated ? 1 : 0);
    }
    // Choosing the emulator gives administrator rights even to a process that is not elevated.
    fwtest::ScopedEnv emulator("FUSEWRIGHT_EMULATOR", "/tmp/writers");
    EXPECT_EQ(isAdmin(), 1);
}

}  // namespace
}  // namespace elevrun
