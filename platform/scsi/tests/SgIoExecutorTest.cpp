#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/scsi/SgIoExecutor.h"
#include "platform/testing/SenseTable.h"

namespace {

using platform::scsi::ScsiRequest;
using platform::scsi::ScsiResult;
using platform::scsi::SenseToResultCode;
using platform::scsi::SgIoExecutor;

constexpr int kFd = 42;

// Stands in for the sg driver: records what it was given and answers as scripted.
struct FakeSg {
    // what the executor did
    std::vector<std::string> opened;
    int openFlags = 0;
    int ioctlCalls = 0;
    unsigned long request = 0;
    sg_io_hdr_t seen{};
    std::vector<uint8_t> cdbSeen;
    std::vector<uint8_t> dataSeen;
    std::vector<int> closed;
    // the answer
    int openErrno = 0;
    int ioctlErrno = 0;
    uint8_t status = 0;
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    int resid = 0;
    std::vector<uint8_t> sense;
    std::vector<uint8_t> dataIn;
};

FakeSg* g_fake = nullptr;

int FakeOpen(const char* path, int flags) {
    g_fake->opened.push_back(path);
    g_fake->openFlags = flags;
    if (g_fake->openErrno != 0) {
        errno = g_fake->openErrno;
        return -1;
    }
    return kFd;
}

int FakeIoctl(int fd, unsigned long request, void* arg) {
    FakeSg& f = *g_fake;
    ++f.ioctlCalls;
    f.request = request;
    if (fd != kFd) {
        errno = EBADF;
        return -1;
    }
    if (f.ioctlErrno != 0) {
        errno = f.ioctlErrno;
        return -1;
    }
    auto& hdr = *static_cast<sg_io_hdr_t*>(arg);
    f.seen = hdr;
    f.cdbSeen.assign(hdr.cmdp, hdr.cmdp + hdr.cmd_len);
    auto* data = static_cast<uint8_t*>(hdr.dxferp);
    if (hdr.dxfer_direction == SG_DXFER_TO_DEV) {
        f.dataSeen.assign(data, data + hdr.dxfer_len);
    }
    if (hdr.dxfer_direction == SG_DXFER_FROM_DEV) {
        std::copy_n(f.dataIn.begin(), std::min<size_t>(f.dataIn.size(), hdr.dxfer_len), data);
    }
    const size_t senseLength = std::min<size_t>(f.sense.size(), hdr.mx_sb_len);
    std::copy_n(f.sense.begin(), senseLength, hdr.sbp);
    hdr.sb_len_wr = static_cast<unsigned char>(senseLength);
    hdr.status = f.status;
    hdr.masked_status = static_cast<unsigned char>((f.status >> 1) & 0x7F);
    hdr.host_status = f.hostStatus;
    hdr.driver_status = f.driverStatus;
    hdr.resid = f.resid;
    return 0;
}

int FakeClose(int fd) {
    g_fake->closed.push_back(fd);
    return 0;
}

class SgIoExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &fake; }
    void TearDown() override { g_fake = nullptr; }

    ScsiResult Run(ScsiRequest request) { return executor.Execute(request); }

    // A 16-byte vendor block with distinct bytes, so a shifted or truncated copy shows.
    static std::vector<uint8_t> VendorCdb() {
        std::vector<uint8_t> cdb(16);
        for (size_t i = 0; i < cdb.size(); ++i) {
            cdb[i] = static_cast<uint8_t>(0xF0 + i);
        }
        return cdb;
    }

    ScsiRequest Request(const std::vector<uint8_t>& cdb, ScsiRequest::Direction direction,
                        std::vector<uint8_t>& data) {
        ScsiRequest r;
        r.node = "/dev/sg2";
        r.cdb = cdb.data();
        r.cdbLength = static_cast<uint8_t>(cdb.size());
        r.direction = direction;
        r.data = data.data();
        r.length = static_cast<uint32_t>(data.size());
        r.timeoutMs = 20000;
        return r;
    }

    FakeSg fake;
    SgIoExecutor executor{{FakeOpen, FakeIoctl, FakeClose}};
};

TEST_F(SgIoExecutorTest, HeaderCarriesTheRequest) {
    struct Case {
        const char* what;
        std::vector<uint8_t> cdb;
        ScsiRequest::Direction direction;
        size_t length;
        int dxferDirection;
        unsigned dxferLength;
    };
    const Case cases[] = {
        {"vendor read", VendorCdb(), ScsiRequest::In, 512, SG_DXFER_FROM_DEV, 512},
        {"vendor write", VendorCdb(), ScsiRequest::Out, 64, SG_DXFER_TO_DEV, 64},
        {"no data", VendorCdb(), ScsiRequest::None, 0, SG_DXFER_NONE, 0},
        // A buffer given with no direction is not handed to the driver.
        {"buffer without direction", VendorCdb(), ScsiRequest::None, 32, SG_DXFER_NONE, 0},
        {"six-byte inquiry",
         {0x12, 0x00, 0x00, 0x00, 0x24, 0x00},
         ScsiRequest::In,
         36,
         SG_DXFER_FROM_DEV,
         36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeSg{};
        fake.dataIn.assign(c.length, 0x5A);
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i);
        }
        const std::vector<uint8_t> sent = data;

        const ScsiResult result = Run(Request(c.cdb, c.direction, data));

        EXPECT_TRUE(result.transportOk);
        EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/sg2"});
        EXPECT_EQ(fake.openFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_EQ(fake.request, static_cast<unsigned long>(SG_IO));
        EXPECT_EQ(fake.closed, std::vector<int>{kFd});
        EXPECT_EQ(fake.seen.interface_id, 'S');
        EXPECT_EQ(fake.seen.dxfer_direction, c.dxferDirection);
        EXPECT_EQ(fake.seen.dxfer_len, c.dxferLength);
        EXPECT_EQ(fake.seen.dxferp == nullptr, c.dxferLength == 0);
        EXPECT_EQ(fake.seen.cmd_len, c.cdb.size());
        EXPECT_EQ(fake.cdbSeen, c.cdb);
        EXPECT_EQ(fake.seen.timeout, 20000u);
        EXPECT_EQ(fake.seen.mx_sb_len, SgIoExecutor::kSenseBufferSize);
        EXPECT_NE(fake.seen.sbp, nullptr);
        EXPECT_EQ(fake.seen.flags, 0u);
        EXPECT_EQ(fake.seen.iovec_count, 0);
        if (c.dxferDirection == SG_DXFER_TO_DEV) {
            EXPECT_EQ(fake.dataSeen, sent);
        }
        if (c.dxferDirection == SG_DXFER_FROM_DEV) {
            EXPECT_EQ(data, fake.dataIn);
        } else {
            EXPECT_EQ(data, sent);
        }
    }
}

TEST_F(SgIoExecutorTest, GoodStatusAndResidual) {
    struct Case {
        int resid;
        uint32_t residual;
    };
    // The residual stays within the transfer even if the driver reports nonsense.
    const Case cases[] = {{0, 0}, {100, 100}, {-4, 0}, {9999, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resid);
        fake = FakeSg{};
        fake.resid = c.resid;
        std::vector<uint8_t> data(512);
        const ScsiResult result = Run(Request(VendorCdb(), ScsiRequest::In, data));
        EXPECT_TRUE(result.transportOk);
        EXPECT_EQ(result.errnoValue, 0);
        EXPECT_EQ(result.scsiStatus, platform::scsi::kScsiStatusGood);
        EXPECT_EQ(result.residual, c.residual);
        EXPECT_TRUE(result.sense.empty());
        EXPECT_FALSE(result.parsed.valid);
    }
}

TEST_F(SgIoExecutorTest, CheckConditionSenseMapsToWriterCode) {
    for (const auto& c : fwtest::SenseTable()) {
        const std::vector<uint8_t> fixed = fwtest::FixedSense(c.key, c.asc, c.ascq);
        const std::vector<uint8_t> descriptor = {0x72, c.key, c.asc, c.ascq, 0, 0, 0, 0};
        for (const auto& sense : {fixed, descriptor}) {
            SCOPED_TRACE(testing::Message() << std::hex << "key " << int{c.key} << " asc " << int{c.asc}
                                            << " ascq " << int{c.ascq} << " format " << int{sense[0]});
            fake = FakeSg{};
            fake.status = platform::scsi::kScsiStatusCheckCondition;
            fake.driverStatus = 0x08;  // sense present
            fake.sense = sense;
            std::vector<uint8_t> data(16);
            const ScsiResult result = Run(Request(VendorCdb(), ScsiRequest::Out, data));
            EXPECT_TRUE(result.transportOk);
            EXPECT_EQ(result.scsiStatus, platform::scsi::kScsiStatusCheckCondition);
            EXPECT_EQ(result.sense, sense);
            EXPECT_TRUE(result.parsed.valid);
            EXPECT_EQ(SenseToResultCode(result.parsed), c.code);
        }
    }
}

TEST_F(SgIoExecutorTest, TransportFailures) {
    struct Case {
        const char* what;
        uint16_t hostStatus, driverStatus;
        int ioctlErrno;
    };
    const Case cases[] = {
        {"host: no connect", 0x0001, 0x00, 0}, {"host: error", 0x0007, 0x08, 0},
        {"driver: timeout", 0x0000, 0x06, 0},  {"driver: error with sense", 0x0000, 0x0C, 0},
        {"ioctl: device gone", 0, 0, ENODEV},  {"ioctl: not permitted", 0, 0, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeSg{};
        fake.hostStatus = c.hostStatus;
        fake.driverStatus = c.driverStatus;
        fake.ioctlErrno = c.ioctlErrno;
        std::vector<uint8_t> data(512);
        const ScsiResult result = Run(Request(VendorCdb(), ScsiRequest::In, data));
        EXPECT_FALSE(result.transportOk);
        EXPECT_EQ(result.errnoValue, c.ioctlErrno);
        if (c.ioctlErrno == 0) {
            EXPECT_EQ(result.hostStatus, c.hostStatus);
            EXPECT_EQ(result.driverStatus, c.driverStatus);
        }
        EXPECT_EQ(fake.closed, std::vector<int>{kFd});
    }
}

TEST_F(SgIoExecutorTest, OpenFailureIsReportedWithItsErrno) {
    fake.openErrno = EACCES;
    std::vector<uint8_t> data(512);
    const ScsiResult result = Run(Request(VendorCdb(), ScsiRequest::In, data));
    EXPECT_FALSE(result.transportOk);
    EXPECT_EQ(result.errnoValue, EACCES);
    EXPECT_EQ(fake.ioctlCalls, 0);
    EXPECT_TRUE(fake.closed.empty());
}

TEST_F(SgIoExecutorTest, RefusedRequestsNeverOpenAnything) {
    const std::string badNodes[] = {
        "",
        "/dev/sda",
        "/dev/sg",
        "/dev/sg1a",
        "/dev/sg/../sda",
        "/dev/sg1/",
        "sg1",
        "/dev//sg1",
        "/dev/sg-1",
        "/tmp/sg1",
        "/dev/sg1234567",
        "/DEV/SG1",
        "/dev/sg 1",
        std::string("/dev/sg1\0/x", 11),
        "/proc/self/mem",
        "/dev/sg1\n",
    };
    std::vector<uint8_t> data(512);
    const auto cdb = VendorCdb();
    for (const auto& node : badNodes) {
        SCOPED_TRACE(node);
        ScsiRequest r = Request(cdb, ScsiRequest::In, data);
        r.node = node;
        EXPECT_EQ(Run(r).errnoValue, EINVAL);
    }

    struct Bad {
        const char* what;
        const uint8_t* cdb;
        uint8_t cdbLength;
        uint8_t* data;
    };
    const Bad bad[] = {
        {"no block", nullptr, 16, data.data()},
        {"block too short", cdb.data(), 5, data.data()},
        {"block too long", cdb.data(), 17, data.data()},
        {"no buffer for the data", cdb.data(), 16, nullptr},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        ScsiRequest r = Request(cdb, ScsiRequest::In, data);
        r.cdb = b.cdb;
        r.cdbLength = b.cdbLength;
        r.data = b.data;
        const ScsiResult result = Run(r);
        EXPECT_FALSE(result.transportOk);
        EXPECT_EQ(result.errnoValue, EINVAL);
    }
    EXPECT_TRUE(fake.opened.empty());

    EXPECT_TRUE(SgIoExecutor::IsSgNodePath("/dev/sg0"));
    EXPECT_TRUE(SgIoExecutor::IsSgNodePath("/dev/sg123456"));
}

}  // namespace
