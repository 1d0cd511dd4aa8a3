// Calls: built-in rows, user functions, pure functions, evaluated texts and scripts.

#include "RPNStackEval.h"

#include "ArithParser.h"
#include "ErrBase.h"
#include "fnlist.h"
#include "platform.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <optional>

namespace Vexmar {

namespace {

void appendDecimal(std::string& out, int32_t n)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

} // namespace

std::string functionKey(const Token& t)
{
    std::string key = t.text + '@';
    appendDecimal(key, t.count);
    return key;
}

// Holds a user function for the length of one call that runs natively (func, from outside the
// dispatch loop); the loop holds its own calls in their frames.
class RunningCall {
public:
    RunningCall(CRPNStackEval& ev, FuncObject& f) : ev(ev), f(f) { ++f.code.running; }
    ~RunningCall() { ev.endCall(f); }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    CRPNStackEval& ev;
    FuncObject& f;
};

void CRPNStackEval::releaseRetired(FuncObject& f)
{
    for (auto it = retired.begin(); it != retired.end(); ++it) {
        if (it->get() == &f) {
            retired.erase(it); // may free f: the last use
            return;
        }
    }
}

void CRPNStackEval::retire(const std::shared_ptr<FuncObject>& f)
{
    if (f && f->code.running)
        retired.push_back(f);
}

bool CRPNStackEval::func(Token& t)
{
    if (call_fn(t, fn_list) || call_userfn(t))
        return true;
    throw ErrUnknFunc(t);
}

bool CRPNStackEval::call_fn(Token& t, const fn_list_t& table)
{
    const fn_list_item_t* row = findRow(t, table);
    return row && invokeRow(*this, *row);
}

// The row of the table that the token names, or null; the token caches where it is.
const fn_list_item_t* CRPNStackEval::findRow(Token& t, const fn_list_t& table)
{
    uint32_t i = t.fnIndex;
    if (i != 0 && t.fnList != &table)
        return nullptr;
    if (i >= table.count)
        return nullptr;
    if (i == 0) {
        while (i < table.count &&
               !(static_cast<int32_t>(table.items[i].argCount()) == t.count && t.text == table.items[i].name))
            ++i;
        if (i == table.count)
            return nullptr;
    }
    t.fnIndex = i;
    t.fnList = &table;
    return &table.items[i];
}

// The user function the token names, or null; a token that names one is marked, so that the
// built-in table is not searched for it again.
FuncObject* CRPNStackEval::findUserFunction(Token& t)
{
    keyScratch.assign(t.text);
    keyScratch += '@';
    appendDecimal(keyScratch, t.count);
    const auto found = userFunctions.find(keyScratch);
    if (found == userFunctions.end())
        return nullptr;
    if (t.fnIndex != Token::USER_FUNCTION) {
        t.fnIndex = Token::USER_FUNCTION;
        t.fnList = nullptr;
    }
    return found->second.get();
}

bool CRPNStackEval::call_userfn(Token& t)
{
    FuncObject* const f = findUserFunction(t);
    if (!f)
        return false;
    callUser(*f, t);
    return true;
}

// FUNCCALL. The built-in row a call names never changes, so it is found once and run here;
// the user function is found again only when a definition or a clear-all may have changed
// it, and is returned for the loop to run.
FuncObject* CRPNStackEval::call(Instr& in)
{
    enum : uint8_t { UNRESOLVED, BUILTIN = CALL_BUILTIN, USER = CALL_USER };
    Token& t = *in.tok;
    if (in.flag == UNRESOLVED) {
        // The search writes the token's lookup cache, as every run of the list would.
        if (const fn_list_item_t* row = findRow(t, fn_list)) {
            in.flag = BUILTIN;
            in.p = const_cast<fn_list_item_t*>(row);
            return nullptr;
        }
        in.flag = USER;
        in.gen = 0;
    }
    if (in.gen != funcGen) {
        in.p = findUserFunction(t);
        in.gen = funcGen;
    }
    if (!in.p)
        throw ErrUnknFunc(t);
    return static_cast<FuncObject*>(in.p);
}

Code& CRPNStackEval::compile(FuncObject& f)
{
    Code& code = compile(f.body, f.code);
    for (const std::string& p : f.params) {
        Symbol* name = &symbols.intern(p);
        for (const Symbol* other : code.params)
            code.distinctParams = code.distinctParams && other != name;
        code.params.push_back(name);
    }
    return code;
}

void CRPNStackEval::callUser(FuncObject& f, Token& t)
{
    RunningCall running(*this, f);
    Code& code = codeOf(f);
    LocalScope scope(*this);
    bindParameters(code);
    try {
        stack.push(run(code, nullptr));
    } catch (ErrBase& e) {
        throw ErrInDefFunc(functionKey(t), e.GetErrorMessage());
    }
}

// FUNCDEF: stores the function made when the list was compiled; a definition whose
// parameters are no plain names or that lacks its "=" fails here.
void CRPNStackEval::define(const Instr& in)
{
    if (!in.p)
        throw ErrWrongDef(*in.tok);
    const Code::Definition& d = *static_cast<const Code::Definition*>(in.p);
    std::shared_ptr<FuncObject>& slot = userFunctions[d.key];
    if (slot != d.function) {
        retire(slot);
        slot = d.function;
    }
    ++funcGen;
    stack.push(DataObject("function defined", DataObject::MESSAGE));
}

bool CRPNStackEval::eval_purefn(Token& t)
{
    LocalScope scope(*this);
    for (int32_t k = t.count; k >= 1; --k) {
        DataObject v = stack.pop();
        if (k == 1)
            innermostLabel(symbols.hash(0)) = v;
        innermostLabel(symbols.hash(k)) = std::move(v);
    }
    DataObject f = stack.pop();
    if (f.did != DataObject::PUREFUNC)
        throw ErrMathInternal("operator@", msg::TYPE_MISMATCH);
    try {
        stack.push(run(codeOf(f), nullptr));
    } catch (ErrBase& e) {
        throw ErrInDefFunc("pure func", e.GetErrorMessage());
    }
    return true;
}

namespace {

// A value's text as a stream, made as the parser reads it. The last bytes read stay in the
// buffer for the parser to step back over; a step further back walks the text again.
class ValueTextBuffer : public std::streambuf {
public:
    explicit ValueTextBuffer(const DataObject& value) : value(value) { walk.emplace(value, 0); }

protected:
    int_type underflow() override
    {
        const size_t keep = std::min(text.size(), KEEP);
        start += text.size() - keep;
        text.erase(0, text.size() - keep);
        walk->take(text, keep + CHUNK);
        if (text.size() == keep)
            return traits_type::eof();
        setg(text.data(), text.data() + keep, text.data() + text.size());
        return traits_type::to_int_type(text[keep]);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode) override
    {
        const uint64_t target = static_cast<uint64_t>(std::streamoff(pos));
        walk.emplace(value, 0);
        text.clear();
        start = 0;
        for (walk->take(text, CHUNK); start + text.size() < target && !text.empty(); walk->take(text, CHUNK)) {
            start += text.size();
            text.clear();
        }
        if (start + text.size() < target)
            return pos_type(std::streamoff(-1));
        setg(text.data(), text.data() + (target - start), text.data() + text.size());
        return pos;
    }

private:
    static constexpr size_t CHUNK = 1 << 16;
    static constexpr size_t KEEP = 1 << 10;
    const DataObject& value;
    std::optional<ValueText> walk;
    std::string text; // the bytes of the text from the offset start on
    uint64_t start = 0;
};

// Parses the whole input (a stream or a text in memory), then runs it; an error of the
// language comes out in the context.
template <class Input, class Context> DataObject parseAndRun(CRPNStackEval& ev, Input in, Context context)
{
    try {
        CArithParser parser;
        RPNStack_t program;
        parser.parse(in, &program);
        return ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
    } catch (ErrBase& e) {
        throw ErrInDefFunc(context(), e.GetErrorMessage());
    }
}

} // namespace

DataObject CRPNStackEval::parseEval(const std::string& text)
{
    return parseAndRun(*this, std::string_view(text), [&] { return "Eval(\"" + text + "\")"; });
}

DataObject CRPNStackEval::parseEvalText(const DataObject& value)
{
    const auto context = [&] {
        // Nothing past the message's room shows, and a longer context is cut to its beginning.
        return "Eval(\"" + value.formattedString(0, sizeof(ErrBase::message) - 1) + "\")";
    };
    // A string's text is the string itself.
    if (value.did == DataObject::STRING || value.did == DataObject::MESSAGE)
        return parseAndRun(*this, std::string_view(*value.getPtrStrValue()), context);
    ValueTextBuffer buffer(value);
    std::istream in(&buffer);
    return parseAndRun(*this, &in, context);
}

bool CRPNStackEval::load(const char* path)
{
    std::string script;
    if (!platform::readWholeFile(path, script))
        return true;
    parseAndRun(*this, std::string_view(script), [&] { return std::string("Load(\"") + path + "\")"; });
    return false;
}

} // namespace Vexmar
