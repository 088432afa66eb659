// The texts of a list that counts its entries with GetCount() and hands each out with GetAt(i)
// (the text lists of the layers above), for comparing with a vector.
#pragma once

#include <string>
#include <vector>

namespace fwtest {

template <typename List>
std::vector<std::string> ListTexts(const List& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        texts.emplace_back(list.GetAt(i));
    }
    return texts;
}

}  // namespace fwtest
