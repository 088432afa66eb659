/*
 * Finds legacy writer units in the SCSI node listing, probes them and arranges the accepted ones
 * by board. A refresh first collects device ids; when their number has changed, each id is opened,
 * identified and turned into a record, and the records are then grouped. The steps hand their
 * results on through the member lists, so probing needs a finished walk and grouping needs
 * finished records.
 */
#include "device/DriveLetterList.h"

#include <algorithm>
#include <cstring>

#include "device/DeviceLog.h"
#include "device/SCSIDevice.h"
#include "platform/scsi/SysfsLister.h"

using device::Log;

namespace {

constexpr int kTypeDisk = 0;
constexpr int kTypeCdrom = 5;

// The array size comes from the argument's type; a longer text is cut to N - 1 characters so that
// the terminator fits.
template <size_t N>
void CopyBounded(char (&out)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

void C_DriveLetterList::Clear() {
    // With the count back at 0, the next refresh that finds an id probes again.
    m_dwRemembered = 0;
    m_listDeviceId.clear();
    m_listDriveEntry.clear();
    m_listSingleDriveLetter.clear();
    m_listQVGroupLetter.clear();
}

void C_DriveLetterList::DeviceIdWalk(const device::S_LegacyContext& context) {
    m_listDeviceId.clear();
    const auto nodes = platform::scsi::ListScsiGenericNodes(context.access.sysfsRoot, context.access.devRoot);
    // One pass over the nodes per type gives the order by type whatever order the nodes come in: a
    // CD-ROM unit listed before a disk still lands after it.
    for (int type : {kTypeDisk, kTypeCdrom}) {
        for (const platform::scsi::ScsiNode& node : nodes) {
            // The id is built from the serial number, so a unit without one cannot be listed.
            if (node.type != type || node.serial.empty() ||
                !C_SCSIDevice::MatchesFilter(node.vendor, node.model, context.vendor, context.product)) {
                continue;
            }
            // At most 25 of the 26 zeroed bytes are filled, which leaves a terminator. The zero
            // padding also lets the search below compare whole arrays.
            DeviceId id{};
            const std::string text = C_SCSIDevice::DeviceIdOf(node.serial);
            std::memcpy(id.data(), text.data(), std::min(text.size(), id.size() - 1));
            if (std::find(m_listDeviceId.begin(), m_listDeviceId.end(), id) == m_listDeviceId.end()) {
                m_listDeviceId.push_back(id);
            }
        }
    }
}

void C_DriveLetterList::RefreshDeviceList(const device::S_LegacyContext& context, bool* pbChanged) {
    DeviceIdWalk(context);
    // Only the counts are compared, so 2 ids after a remembered 2 end here without a probe. The
    // flag is not written on this path; the caller has to set it to false beforehand.
    if (m_listDeviceId.size() == m_dwRemembered) {
        return;
    }
    for (const DeviceId& id : m_listDeviceId) {
        AddLogivalQVDriveInfo(context, id.data());
    }
    if (pbChanged) {
        *pbChanged = true;
    }
    // This counts the ids walked, not the units accepted, so a refused unit does not by itself
    // cause another probe at the next refresh.
    m_dwRemembered = static_cast<uint32_t>(m_listDeviceId.size());
    Regroup();
}

void C_DriveLetterList::AddLogivalQVDriveInfo(const device::S_LegacyContext& context,
                                              const char* pszDeviceId) {
    C_SCSIDevice device(context);
    device.OpenQVDevice(pszDeviceId, context.dwTimeout);
    // Opening, recognition and the table read follow in this order, and the first one to fail
    // drops the unit with a log line and without a record.
    if (!device.OpenUnit(0)) {
        Log("OpenQVDevice Fail");
        return;
    }
    if (!device.IsQVDevice()) {
        Log("IsQVDevice Fail");
        return;
    }
    if (device.ReadDriveInfoTable(nullptr) != 0) {
        Log("ReadDriveInfoTable Fail");
        return;
    }
    uint8_t byUnitIndex = 0;
    device.ReadUnitIndex(&byUnitIndex);
    std::string vendor, product, revision;
    device.GetIdentificationTexts(&vendor, &product, &revision);

    S_QVDriveInfo info;
    info.wTableWord0 = device.Table().m_wWord0;
    info.wTableWord1 = device.Table().m_wWord1;
    // The length is bounded, so the copy does not depend on a terminator within the first
    // kIdLength characters.
    CopyBounded(info.szDeviceString, std::string(pszDeviceId, strnlen(pszDeviceId, C_SCSIDevice::kIdLength)));
    CopyBounded(info.szVendor, vendor);
    CopyBounded(info.szProduct, product);
    CopyBounded(info.szRevision, revision);
    info.byUnitIndex = byUnitIndex;
    std::memcpy(info.adwDeviceWords, device.DeviceWords(), sizeof info.adwDeviceWords);
    // The position is before the first greater letter, which keeps the list sorted without a later
    // sort; a record equal to existing ones goes behind them.
    const auto at =
        std::find_if(m_listSingleDriveLetter.begin(), m_listSingleDriveLetter.end(),
                     [&](const S_QVDriveInfo& r) { return r.byDriveLetter > info.byDriveLetter; });
    m_listSingleDriveLetter.insert(at, info);
}

void C_DriveLetterList::Regroup() {
    m_listQVGroupLetter.clear();
    for (const S_QVDriveInfo& record : m_listSingleDriveLetter) {
        bool bTaken = false;
        for (S_QVDriveGroup& group : m_listQVGroupLetter) {
            if (std::strcmp(group.szDeviceString, record.szDeviceString) != 0) {
                continue;
            }
            // A unit index the group has no letter slot for joins the board without a slot.
            if (record.byUnitIndex >= S_QVDriveGroup::kLetterSlots) {
                bTaken = true;
                break;
            }
            // The unit index picks the slot. A slot that already holds this letter needs no change
            // and an empty one (0) takes it; a slot with another letter sends the search on to a
            // later group with the same device string.
            uint8_t& slot = group.abyDriveLetters[record.byUnitIndex];
            if (slot == record.byDriveLetter) {
                bTaken = true;
                break;
            }
            if (slot == 0) {
                slot = record.byDriveLetter;
                bTaken = true;
                break;
            }
        }
        if (bTaken) {
            continue;
        }
        // Reached when no group took the record. The texts and device words come from this first
        // record; records that join later add at most a letter.
        S_QVDriveGroup group;
        group.abyDriveLetters[0] = record.byDriveLetter;
        group.dwGroup = record.dwGroup;
        std::memcpy(group.szDeviceString, record.szDeviceString, sizeof group.szDeviceString);
        std::memcpy(group.szVendor, record.szVendor, sizeof group.szVendor);
        std::memcpy(group.szProduct, record.szProduct, sizeof group.szProduct);
        std::memcpy(group.szRevision, record.szRevision, sizeof group.szRevision);
        std::memcpy(group.szExtra, record.szExtra, sizeof group.szExtra);
        std::memcpy(group.adwDeviceWords, record.adwDeviceWords, sizeof group.adwDeviceWords);
        m_listQVGroupLetter.push_back(group);
    }
}
