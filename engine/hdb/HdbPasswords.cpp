/*
 * Each call asks the settings for one archive password and keeps no copy, returning a string its
 * caller owns.
 */
#include "engine/hdb/HdbPasswords.h"

#include "platform/Settings.h"

namespace engine {

std::string HdbBinPassword() {
    return platform::GetSetting("HdbBinPassword", "KT_73946281_lohWeM_nu4");
}

std::string HdbHeaderPassword() {
    return platform::GetSetting("HdbHeaderPassword", "VR_85379263_TmKoWu_fy6");
}

std::string HdbWriterInfoPassword() {
    return platform::GetSetting("HdbWriterInfoPassword", "XK_DUNEMARROWS_TLV_QaE");
}

// An empty value, passed on to ZipFile, leaves the entry unencrypted.
std::string HdbCodPassword() {
    return platform::GetSetting("HdbCodPassword", "TJ_NQXF_RSM_WoT");
}

}  // namespace engine
