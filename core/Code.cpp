/*
 * Turns flat code into readable text: opName spells each Op from the same VEXMAR_OPS list that
 * defines the enum, and listing joins the instructions' names with single spaces, adding '-' where
 * a value is left out or dropped and '>' with the target index for jumps.
 */
#include "Code.h"

namespace Vexmar {

const char* opName(Op op)
{
    switch (op) {
#define VEXMAR_OP_NAME(name) \
    case Op::name: return #name;
        VEXMAR_OPS(VEXMAR_OP_NAME)
#undef VEXMAR_OP_NAME
    }
    // The switch names every Op, so only a value outside the enumerators gets here.
    return "?";
}

std::string listing(const Code& code)
{
    std::string text;
    for (const Instr& in : code.instrs) {
        if (!text.empty())
            text += ' ';
        text += opName(in.op);
        switch (in.op) {
        case Op::ASSIGN:
        case Op::ACCESS:
        case Op::SET_NAME:
        case Op::STEP_NAME:
        case Op::ELEMENT:
            if (!in.flag)
                text += '-'; // the value is not pushed
            break;
        case Op::PART_END:
            if (in.flag)
                text += '-'; // the part's value is dropped
            break;
        case Op::JUMP:
        case Op::BRANCH:
        // A BRANCH to instruction 7 reads "BRANCH>7".
        case Op::SHORT: text += '>' + std::to_string(in.a); break;
        default: break;
        }
    }
    return text;
}

} // namespace Vexmar
