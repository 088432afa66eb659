// The engine's saves of users' files each survive a kill at any step and a full disk.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/SaveFaults.h"

namespace {

// Reduces each save to one form, a path in and true for success out, so a single fault check can
// drive them all.
struct SavePath {
    const char* what;
    const char* fileName;
    std::function<bool(const std::string& path)> save;
};

TEST(SavePaths, EverySaveSurvivesKillsAndAFullDisk) {
    enginetest::TestFolder inputs("engine-save-inputs");
    const std::string program = inputs / "program.bin";
    // The same bytes serve as the program file for the HDB save and as the direct input of the
    // last two saves.
    const enginetest::Bytes bytes(40000, 0x5A);
    enginetest::WriteBytes(program, bytes);
    CFusewrightCommon common;
    C_MassProductionPackageHeader header;
    // The lambdas capture by reference, so the inputs above must outlive the loop that runs them.
    const SavePath paths[] = {
        {"an HDB file", "program.hdb",
         [&](const std::string& path) {
             // This save reports success as 1, so the comparison turns it into the bool the check
             // expects.
             return common.SaveToHDBFile(C_CLString(path), C_CLString(program), "ZT100A") == 1;
         }},
        {"the package header", "QVHeader.bin",
         [&](const std::string& path) { return header.Save(C_CLString(path)); }},
        {"a debug image", "debug.bin",
         [&](const std::string& path) { return engine::SaveDebugImage(path, bytes.data(), bytes.size()); }},
        {"a whole file", "whole.bin",
         [&](const std::string& path) {
             return engine::zip::WriteWholeFile(path, bytes.data(), bytes.size());
         }},
    };
    for (const SavePath& path : paths) {
        SCOPED_TRACE(path.what);
        // The check picks the full path and passes it to the save, so a save must write to the
        // path it is given.
        fwtest::ExpectSaveSurvivesFaults(path.save, path.fileName);
    }
}

}  // namespace
