// Every piece of engine state shared by the whole process lives in this file.

#include "DataObject.h"
#include "RPNStackEval.h"
#include "math1.h"

namespace Vexmar {

const std::string DataObject::STD_FORMAT = "%.12g";
std::string DataObject::format_number = DataObject::STD_FORMAT;

int CRPNStackEval::recursion_limit = 150;
int CRPNStackEval::rec_depth = 0;
uint32_t CRPNStackEval::loopCtr = 0;
uint64_t CRPNStackEval::evaluatorsMade = 0;

uint32_t math::rand_state = 1;

} // namespace Vexmar
