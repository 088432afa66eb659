// The check of the unpacked package the mass-production program runs from, made when the window
// opens and again at the start of every download, and the one path a package names for the
// window itself, its logo.
#pragma once

#include <cstdint>
#include <string>

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;

namespace fusewright_mp {

// The package folder (the program folder, ending with '/') against its header
// DOWNLOADDATA.bin, with the agent's body name and reference paths and the selected body (may be
// null): 0 when the package is complete and unchanged, 0xA0000002 for every kind of failure
// (logged). When the header says the package carries the information-block file and that file is
// there with the right sum, its path goes to the agent as the block-information file. Reads every
// file whole, changes none and shows nothing.
uint32_t LoadMassProductionPackage(const std::string& programFolder, C_FusewrightAgent& agent,
                                   const C_WriterDaughterBoardInfo* body);

// The path of the logo a package names: the name inside the package folder. Empty for an empty
// name and for one that would lead elsewhere (a folder part, "." or "..").
std::string ResolvePackageLogoPath(const std::string& programFolder, const std::string& logoName);

}  // namespace fusewright_mp
