// Bodies for the agent's tests: a body description file written from an INI text and loaded.
#pragma once

#include <memory>
#include <string>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/testing/EngineTestSupport.h"

namespace agenttest {

inline std::unique_ptr<C_WriterDaughterBoardInfo> MakeBody(const std::string& ini) {
    enginetest::TestFolder folder("agent-body");
    enginetest::WriteFile(folder / "Body.dev", ini);
    auto body = std::make_unique<C_WriterDaughterBoardInfo>();
    body->Load((folder / "Body.dev").c_str());
    return body;
}

inline TextList List(std::initializer_list<const char*> items) {
    TextList list;
    for (const char* item : items) {
        list.Add(C_CLString(item));
    }
    return list;
}

}  // namespace agenttest
