// The archiver of a test's program folder: the installation's own 7-Zip archiver, told to store
// what it adds instead of compressing it. A package of the build's programs is about a hundred
// megabytes; compressing it is what made the export tests slow on a busy machine, and no test looks
// at how well a package is compressed, only at what it holds and how it unpacks.
#pragma once

#include <string>

namespace fwtest {

// Puts the storing archiver at <programFolder>7zip/7za, replacing what is there; a failure is a
// test failure.
void InstallStoringArchiver(const std::string& programFolder);

}  // namespace fwtest
