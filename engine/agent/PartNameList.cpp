/*
 * Turns part names into slots and back by their position in kPartNameList, so reordering that
 * table changes the slot of every part moved.
 */
#include "engine/agent/PartNameList.h"

#include <cstring>

namespace engine {

int FindPartSlot(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (int i = 0; i < kPartNameCount; ++i) {
        if (std::strcmp(name, kPartNameList[i]) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace engine

void BuildPartNameList(TextList& list) {
    list.RemoveAll();
    for (const char* name : engine::kPartNameList) {
        list.Add(C_CLString(name));
    }
}
