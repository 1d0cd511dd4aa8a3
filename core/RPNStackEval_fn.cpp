// Calls: built-in rows, user functions, pure functions, evaluated texts and scripts.

#include "RPNStackEval.h"

#include "ArithParser.h"
#include "ErrBase.h"
#include "fnlist.h"
#include "platform.h"

#include <charconv>
#include <sstream>

namespace Vexmar {

namespace {

void appendDecimal(std::string& out, int32_t n)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

std::string functionKey(const Token& t)
{
    std::string key = t.text + '@';
    appendDecimal(key, t.count);
    return key;
}

} // namespace

bool CRPNStackEval::func(Token& t)
{
    if (call_fn(t, fn_list) || call_userfn(t))
        return true;
    throw ErrUnknFunc(t);
}

bool CRPNStackEval::call_fn(Token& t, const fn_list_t& table)
{
    uint32_t i = t.fnIndex;
    if (i != 0 && t.fnList != &table)
        return false;
    if (i >= table.count)
        return false;
    if (i == 0) {
        while (i < table.count &&
               !(static_cast<int32_t>(table.items[i].argCount()) == t.count && t.text == table.items[i].name))
            ++i;
        if (i == table.count)
            return false;
    }
    t.fnIndex = i;
    t.fnList = &table;
    return invokeRow(*this, table.items[i]);
}

bool CRPNStackEval::call_userfn(Token& t)
{
    keyScratch.assign(t.text);
    keyScratch += '@';
    appendDecimal(keyScratch, t.count);
    const auto found = userFunctions.find(keyScratch);
    if (found == userFunctions.end())
        return false;
    t.fnIndex = Token::USER_FUNCTION;
    t.fnList = nullptr;

    // Held for the whole call: a redefinition or a clear-all inside it changes only later calls.
    const std::shared_ptr<FuncObject> f = found->second;
    LocalScope scope(*this);
    // The last argument is on top: bind from the last parameter to the first.
    for (size_t p = f->params.size(); p-- > 0;)
        scope.labels[f->params[p]] = stack.pop();
    try {
        stack.push(eval(f->body, STOP_NEVER, nullptr));
    } catch (ErrBase& e) {
        throw ErrInDefFunc(functionKey(t), e.GetErrorMessage());
    }
    return true;
}

bool CRPNStackEval::eval_purefn(Token& t)
{
    LocalScope scope(*this);
    for (int32_t k = t.count; k >= 1; --k) {
        DataObject v = stack.pop();
        if (k == 1)
            scope.labels["#"] = v;
        std::string name = "#";
        appendDecimal(name, k);
        scope.labels[name] = std::move(v);
    }
    DataObject f = stack.pop();
    if (f.did != DataObject::PUREFUNC)
        throw ErrMathInternal("operator@", msg::TYPE_MISMATCH);
    try {
        stack.push(eval(f.runnableBody(), STOP_NEVER, nullptr));
    } catch (ErrBase& e) {
        throw ErrInDefFunc("pure func", e.GetErrorMessage());
    }
    return true;
}

DataObject CRPNStackEval::parseEval(const std::string& text)
{
    try {
        CArithParser parser;
        RPNStack_t program;
        std::istringstream in(text);
        parser.parse(&in, &program);
        return eval(program, STOP_NEVER, nullptr);
    } catch (ErrBase& e) {
        throw ErrInDefFunc("Eval(\"" + text + "\")", e.GetErrorMessage());
    }
}

bool CRPNStackEval::load(const char* path)
{
    std::string script;
    if (!platform::readWholeFile(path, script))
        return true;
    try {
        CArithParser parser;
        RPNStack_t program;
        std::istringstream in(std::move(script));
        parser.parse(&in, &program);
        eval(program, STOP_NEVER, nullptr);
    } catch (ErrBase& e) {
        throw ErrInDefFunc(std::string("Load(\"") + path + "\")", e.GetErrorMessage());
    }
    return false;
}

} // namespace Vexmar
