/*
 * Keeps byte resources in one mutex-guarded map that lives for the whole process. Registering,
 * erasing and finding build their key with the same helper, so "PNG" and "png" under one id meet
 * in one entry.
 */
#include "platform/ModuleResources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/base/AsciiCase.h"
#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

using Key = std::pair<uint32_t, std::string>;

struct Table {
    std::mutex lock;
    std::map<Key, std::vector<uint8_t>> resources;
};

Table& Resources() {
    // Built on the first call, so another file's static initialiser can already register.
    static base::NeverDestroyed<Table> table;
    return table.Get();
}

Key KeyOf(uint32_t id, const std::string& type) {
    std::string lower = type;
    for (char& c : lower)
        c = base::AsciiLower(c);
    return {id, lower};
}

}  // namespace

void RegisterModuleResource(uint32_t id, const std::string& type, std::vector<uint8_t> bytes) {
    Table& table = Resources();
    std::lock_guard<std::mutex> hold(table.lock);
    table.resources[KeyOf(id, type)] = std::move(bytes);
}

void UnregisterModuleResource(uint32_t id, const std::string& type) {
    Table& table = Resources();
    std::lock_guard<std::mutex> hold(table.lock);
    table.resources.erase(KeyOf(id, type));
}

std::optional<std::vector<uint8_t>> FindModuleResource(uint32_t id, const std::string& type) {
    Table& table = Resources();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.resources.find(KeyOf(id, type));
    if (found == table.resources.end())
        return std::nullopt;
    // The copy is made under the lock; a later replacement or erasure leaves the caller's bytes
    // alone.
    return found->second;
}

}  // namespace platform
