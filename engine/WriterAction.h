// One scripted writer operation of a body's action sections. The body description owns the
// action lists; the action engine builds its actions on this base.
#pragma once

class C_WriterAction {
public:
    virtual ~C_WriterAction() = default;
};
