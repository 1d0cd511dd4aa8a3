#include "RPNStackEval.h"

#include "Compiler.h"
#include "ErrBase.h"
#include "IntConv.h"
#include "OutNames.h"
#include "StackGuard.h"
#include "fnlist.h"

#include <cmath>
#include <utility>

namespace Vexmar {

namespace {

// A condition or short-circuit operand: false only when it equals 0; NaN counts as true.
bool isTrue(const DataObject& v) { return double(v) != 0; }

// The language's "+": joins two strings or two lists, adds two numbers. Changes a in place,
// so appending to a part that a holds alone costs only what is appended.
void addTo(DataObject& a, DataObject&& b)
{
    if (a.did == DataObject::NUMBER && b.did == DataObject::NUMBER) {
        a.number += b.number;
    } else if (a.did == DataObject::STRING && b.did == DataObject::STRING) {
        a.getPtrStrValue()->append(*std::as_const(b).getPtrStrValue());
    } else if (a.did == DataObject::LIST && b.did == DataObject::LIST) {
        DataObject::List& head = *a.getPtrListValue();
        if (b.shared()) {
            const DataObject::List& tail = *std::as_const(b).getPtrListValue();
            head.insert(head.end(), tail.begin(), tail.end());
        } else {
            DataObject::List& tail = *b.getPtrListValue();
            head.insert(head.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
        }
    } else {
        (void)double(a);
        (void)double(b);
        throw ErrMathInternal("double", msg::TYPE_MISMATCH); // unreachable: one of them is no number
    }
}

// Pops count indices, converts them all, then steps from base into the element they address.
// With a constant base nothing is detached; otherwise every list on the way is made the
// value's own, so the element returned may be changed in place.
template <class V> V* stepInto(CDataStack& stack, V* base, int count)
{
    if (count <= 0)
        return base;
    const size_t n = static_cast<size_t>(count);
    if (stack.size() < n)
        stack.drop(n); // reports the underflow
    const size_t first = stack.size() - n;
    for (size_t i = 0; i < n; ++i)
        (void)double(stack.at(first + i));
    V* element = base;
    for (size_t i = 0; i < n; ++i)
        element = &(*element)[pattern32(stack.at(first + i).number)];
    stack.drop(n);
    return element;
}

// Remainder of the 32-bit truncations, with the sign of the dividend; -2^31 % -1 gives 0
// instead of trapping.
double remainder32(const Token& t, double a, double b)
{
    const int32_t divisor = trunc32(b);
    if (divisor == 0)
        throw ErrMath(t, msg::SINGULARITY);
    const int32_t dividend = trunc32(a);
    if (divisor == -1)
        return 0;
    return dividend % divisor;
}

// The numeric meaning of a compound assignment operator or of the matching binary operator.
double combine(const Token& t, uint32_t op, double a, double b)
{
    switch (op) {
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case '%': return remainder32(t, a, b);
    case '&': return pattern32(a) & pattern32(b);
    case '|': return pattern32(a) | pattern32(b);
    case '^': return pattern32(a) ^ pattern32(b);
    case SHL: return static_cast<uint32_t>(pattern32(a) << (pattern32(b) % 32));
    case SHR: return pattern32(a) >> (pattern32(b) % 32);
    case POW: return std::pow(a, b);
    }
    throw ErrInternal(610, "RPNStackEval");
}

} // namespace

CRPNStackEval::CRPNStackEval() : callback(nullptr), outIndex(-1), breakRequested(false)
{
    clearAll();
    callback = nullptr;
    breakRequested = false;
}

CRPNStackEval::~CRPNStackEval() = default;

void CRPNStackEval::clearAll()
{
    outIndex = -1;
    globalLabels.clear();
    // Every local scope is cut off: the labels of running calls are out of reach from now on.
    for (LocalSlot& slot : localSlots)
        slot.name->bindings.clear();
    scopes.clear();
    scopes.push_back({0});
    for (const auto& entry : userFunctions)
        retire(entry.second);
    userFunctions.clear();
    DataObject::format_number = DataObject::STD_FORMAT;
    ++globalGen;
    ++funcGen;
}

int CRPNStackEval::SetRecursionLimit(int limit)
{
    const int previous = recursion_limit;
    recursion_limit = limit;
    return previous;
}

uint32_t CRPNStackEval::LocalScope::label(Symbol& name)
{
    ev.innermostLabel(name);
    return name.bindings.back();
}

DataObject* CRPNStackEval::resolveGlobal(Symbol& name)
{
    const auto found = globalLabels.find(name.name);
    name.global = found == globalLabels.end() ? nullptr : &found->second;
    name.globalGen = globalGen;
    return name.global;
}

// The innermost scope holding the name (the global one only, with "::"), or null.
DataObject* CRPNStackEval::findLabel(Symbol& name, bool globalOnly)
{
    if (!globalOnly && !name.bindings.empty())
        return &localSlots[name.bindings.back()].value;
    return globalLabel(name);
}

// The label of the innermost scope, made EMPTY there when that scope has none.
DataObject& CRPNStackEval::innermostLabel(Symbol& name)
{
    if (scopes.size() == 1) {
        if (DataObject* found = globalLabel(name))
            return *found;
        DataObject& made = globalLabels[name.name];
        name.global = &made;
        return made;
    }
    if (!name.bindings.empty() && name.bindings.back() >= scopes.back().firstSlot)
        return localSlots[name.bindings.back()].value;
    name.bindings.push_back(static_cast<uint32_t>(localSlots.size()));
    localSlots.push_back({&name, DataObject()});
    return localSlots.back().value;
}

DataObject* CRPNStackEval::getIndexedDob(DataObject* base, int count)
{
    return stepInto(stack, base, count);
}

void CRPNStackEval::storeResult(const DataObject& result)
{
    if (result.did == DataObject::MESSAGE)
        return;
    ++outIndex;
    DataObject& list = globalLabels[OUT_LIST];
    if (outIndex != 0 && list.did == DataObject::LIST &&
        std::as_const(list).getPtrListValue()->size() == static_cast<size_t>(outIndex)) {
        list.getPtrListValue()->push_back(result);
    } else {
        outIndex = 0;
        DataObject fresh(DataObject::LIST);
        fresh.getPtrListValue()->push_back(result);
        list = std::move(fresh);
    }
    globalLabels[OUT_STR] = result;
    ++globalGen;
}

// IDENT with indices or "::", PREINC, PREDEC, POSTINC, POSTDEC; pushes only with flag set.
void CRPNStackEval::access(const Instr& in)
{
    const Token& t = *in.tok;
    DataObject* label = findLabel(*static_cast<Symbol*>(in.p), t.flags & Token::GLOBAL_SCOPE);
    if (!label)
        throw ErrUndefSym(t);
    if (t.id == IDENT) {
        const DataObject* base = label;
        const DataObject& v = (t.flags & Token::INDEXED) ? *stepInto(stack, base, t.count) : *base;
        if (in.flag)
            stack.push(v);
        return;
    }
    DataObject& target = (t.flags & Token::INDEXED) ? *getIndexedDob(label, t.count) : *label;
    switch (t.id) {
    case PREINC: target.number = double(target) + 1; break;
    case PREDEC: target.number = double(target) - 1; break;
    case POSTINC:
    case POSTDEC: {
        const double old = double(target);
        target.number = t.id == POSTINC ? old + 1 : old - 1;
        if (in.flag)
            stack.push(old);
        return;
    }
    }
    if (in.flag)
        stack.push(target);
}

// ASSIGN: the indices (if any), then the right-hand value lie on the stack. A plain name
// goes to the innermost scope, made there if absent; pushes the new value only with flag set.
void CRPNStackEval::assign(const Instr& in)
{
    const Token& t = *in.tok;
    Symbol& name = *static_cast<Symbol*>(in.p);
    DataObject* target;
    DataObject v;
    if (t.flags & Token::INDEXED) {
        DataObject* label = findLabel(name, t.flags & Token::GLOBAL_SCOPE);
        if (!label)
            throw ErrUndefSym(t);
        v = stack.pop();
        target = getIndexedDob(label, t.count);
    } else {
        v = stack.pop();
        if (t.flags & Token::GLOBAL_SCOPE) {
            target = globalLabel(name);
            if (!target)
                target = name.global = &globalLabels[name.name];
        } else {
            target = &innermostLabel(name);
        }
    }
    switch (t.op) {
    case 0: *target = std::move(v); break;
    case '+': addTo(*target, std::move(v)); break;
    default: {
        const double a = double(*target);
        target->number = combine(t, t.op, a, double(v));
    }
    }
    if (in.flag)
        stack.push(*target);
}

void CRPNStackEval::binaryOperator(const Token& t)
{
    DataObject b = stack.pop();
    if (t.id == '/') {
        const double divisor = double(b);
        if (divisor == 0)
            throw ErrMath(t, msg::SINGULARITY);
        DataObject& a = stack.top();
        a.number = double(a) / divisor;
        return;
    }
    DataObject& a = stack.top();
    switch (t.id) {
    case '+': addTo(a, std::move(b)); return;
    case EQ:
    case NE: {
        const bool equal = a == b;
        a = DataObject::makeNumber(equal == (t.id == EQ) ? 1 : 0);
        return;
    }
    }
    const double left = double(a);
    const double right = double(b);
    switch (t.id) {
    case '<': a.number = left < right; return;
    case '>': a.number = left > right; return;
    case LE: a.number = left <= right; return;
    case GE: a.number = left >= right; return;
    }
    a.number = combine(t, static_cast<uint32_t>(t.id), left, right);
}

// NEG, "!", "~" and the casts: the top value is replaced.
void CRPNStackEval::unaryOperator(const Token& t)
{
    DataObject& a = stack.top();
    switch (t.id) {
    case NEG: a.number = -double(a); return;
    case '!': a.number = double(a) == 0 ? 1 : 0; return;
    case '~': a.number = static_cast<uint32_t>(~pattern32(double(a))); return;
    case CAST_STRING: a = DataObject(a.formattedString(0), DataObject::STRING); return;
    }
    const uint32_t bits = castBits32(double(a));
    switch (t.id) {
    case CAST_U8: a.number = bits & 0xFFu; break;
    case CAST_U16: a.number = bits & 0xFFFFu; break;
    case CAST_U32: a.number = bits; break;
    case CAST_S8: a.number = static_cast<int8_t>(bits); break;
    case CAST_S16: a.number = static_cast<int16_t>(bits); break;
    case CAST_S32: a.number = static_cast<int32_t>(bits); break;
    }
}

// "]": count indices on top of the base value.
void CRPNStackEval::index(const Token& t)
{
    const size_t n = t.count > 0 ? static_cast<size_t>(t.count) : 0;
    if (stack.size() < n + 1)
        stack.drop(n + 1); // reports the underflow
    const DataObject* base = &stack.at(stack.size() - n - 1);
    // The base may share its parts with a label, so the element is shared, never moved out.
    DataObject element(*stepInto(stack, base, t.count));
    stack.top() = std::move(element);
}

Code& CRPNStackEval::compile(RPNStack_t& list, CodeCache& cache)
{
    cache.code = compileRun(identity, symbols, list, nullptr, STOP_NEVER);
    return *cache.code;
}

DataObject CRPNStackEval::eval(RPNStack_t& program, uint32_t stop, RPNStack_t::iterator* position)
{
    const std::unique_ptr<Code> code = compileRun(identity, symbols, program, position, stop);
    return run(*code, position);
}

// The dispatch loop: one run of compiled code, the parts of its statements included. Every
// exception that leaves an instruction empties the value stack and resets the depth; an
// internal maths error becomes a language error at the instruction's token.
DataObject CRPNStackEval::run(Code& code, RPNStack_t::iterator* position)
{
    if (++rec_depth > recursion_limit || nativeStackLow()) {
        --rec_depth;
        throw ErrMathInternal("recursion", msg::RECURSION);
    }
    // A top-level run: the host may have changed the tables since the last one.
    if (rec_depth == 1) {
        ++globalGen;
        ++funcGen;
    }
    DataObject result;
    Instr* const instrs = code.instrs.data();
    Instr* in = instrs; // the instruction being run
    bool inHost = false; // the host's processEvents lies outside this run's error handling
    // The host is set between evaluations only. The token count lives in a register here and
    // goes back to loopCtr wherever nested runs count on: calls, and every way out.
    Callback* const host = callback;
    uint32_t ticks = loopCtr;
    bool inCall = false; // a call counts on in loopCtr itself, also when it throws
    try {
        // Threaded dispatch: every handler jumps straight to the next instruction's handler
        // (so no handler's local object may be alive at its jump). An instruction that stands
        // for a token first makes the token loop's visit: the host call-back every
        // CALLBACK_INTERVAL visits, then the break test.
#define VEXMAR_OP_LABEL(name) &&op_##name,
        static void* const handlers[] = {VEXMAR_OPS(VEXMAR_OP_LABEL)};
#undef VEXMAR_OP_LABEL
#define vmcase(name) op_##name:
#define vmjump(target)                                                     \
    do {                                                                   \
        in = (target);                                                     \
        if (in->tick) {                                                    \
            if (host && ++ticks % CALLBACK_INTERVAL == 0) {                \
                inHost = true;                                             \
                host->processEvents();                                     \
                inHost = false;                                            \
            }                                                              \
            if (breakRequested) {                                          \
                breakRequested = false;                                    \
                throw ErrBreakSig();                                       \
            }                                                              \
        }                                                                  \
        goto* handlers[static_cast<uint8_t>(in->op)];                     \
    } while (0)
#define vmbreak vmjump(in + 1)
// An operator on two numbers works in place; any other operands take the general path.
#define vmnumeric(name, expr, guard)                                       \
    vmcase(name)                                                           \
    {                                                                      \
        DataObject* a = stack.numberPair();                                \
        if (a && (guard)) {                                                \
            const double x = a->number, y = a[1].number;                   \
            a->number = (expr);                                            \
            stack.dropNumber();                                            \
        } else {                                                           \
            binaryOperator(*in->tok);                                      \
        }                                                                  \
        vmbreak;                                                           \
    }

        vmjump(instrs);

        vmcase(PUSH)
        {
            stack.push(in->tok->value);
            vmbreak;
        }
        vmcase(LOAD)
        {
            Symbol& name = *static_cast<Symbol*>(in->p);
            const DataObject* v = name.bindings.empty() ? globalLabel(name) : &localSlots[name.bindings.back()].value;
            if (!v)
                throw ErrUndefSym(*in->tok);
            stack.push(*v);
            vmbreak;
        }
        vmcase(ACCESS)
        {
            access(*in);
            vmbreak;
        }
        vmcase(ASSIGN)
        vmcase(ASSIGN_ANY)
        {
            assign(*in);
            vmbreak;
        }
        vmnumeric(ADD, x + y, true)
        vmnumeric(SUB, x - y, true)
        vmnumeric(MUL, x * y, true)
        vmnumeric(DIV, x / y, a[1].number != 0)
        vmnumeric(LESS, x < y, true)
        vmnumeric(GREATER, x > y, true)
        vmnumeric(LESS_EQ, x <= y, true)
        vmnumeric(GREATER_EQ, x >= y, true)
        vmcase(OPERATOR)
        {
            binaryOperator(*in->tok);
            vmbreak;
        }
        vmcase(UNARY)
        {
            unaryOperator(*in->tok);
            vmbreak;
        }
        vmcase(LIST)
        {
            {
                DataObject list(DataObject::LIST);
                stack.popInto(*list.getPtrListValue(), static_cast<size_t>(in->a));
                stack.push(std::move(list));
            }
            vmbreak;
        }
        vmcase(INDEX)
        {
            index(*in->tok);
            vmbreak;
        }
        vmcase(DROP)
        {
            stack.drop(1);
            vmbreak;
        }
        vmcase(TICK)
        {
            vmbreak;
        }
        vmcase(RESULT)
        {
            result = stack.pop();
            vmbreak;
        }
        vmcase(CALL)
        {
            loopCtr = ticks;
            inCall = true;
            call(*in);
            inCall = false;
            ticks = loopCtr;
            vmbreak;
        }
        vmcase(APPLY)
        {
            loopCtr = ticks;
            inCall = true;
            eval_purefn(*in->tok);
            inCall = false;
            ticks = loopCtr;
            vmbreak;
        }
        vmcase(QUOTE)
        vmcase(MESSAGE)
        {
            stack.push(code.constants[static_cast<size_t>(in->a)]);
            vmbreak;
        }
        vmcase(DEFINE)
        {
            define(code, *in);
            vmbreak;
        }
        vmcase(ENTER)
        {
            if (++rec_depth > recursion_limit) {
                --rec_depth;
                throw ErrMathInternal("recursion", msg::RECURSION);
            }
            vmbreak;
        }
        vmcase(PART_END)
        {
            if (in->flag == 1)
                stack.drop(1);
            --rec_depth;
            vmbreak;
        }
        vmcase(JUMP)
        {
            vmjump(instrs + in->a);
        }
        vmcase(BRANCH)
        {
            if (isTrue(stack.pop()) == static_cast<bool>(in->flag))
                vmjump(instrs + in->a);
            vmbreak;
        }
        vmcase(SHORT)
        {
            const bool left = isTrue(stack.pop());
            if (left == (in->tok->id == OR)) {
                stack.push(left ? 1.0 : 0.0);
                vmjump(instrs + in->a);
            }
            vmbreak;
        }
        vmcase(TRUTH)
        {
            DataObject& v = stack.top();
            v = DataObject::makeNumber(isTrue(v) ? 1 : 0);
            vmbreak;
        }
        vmcase(BEGIN_LOOP)
        {
            stack.push(in->a < 0 ? DataObject() : code.constants[static_cast<size_t>(in->a)]);
            vmbreak;
        }
        vmcase(RELEASE)
        {
            stack.top() = DataObject();
            vmbreak;
        }
        vmcase(KEEP)
        {
            {
                DataObject v = stack.pop();
                stack.top() = std::move(v);
            }
            vmbreak;
        }
        vmcase(RETURN)
        {
            loopCtr = ticks;
            result = stack.pop();
            if (position)
                *position = code.stops[static_cast<size_t>(in->a)];
            --rec_depth;
            return result;
        }
        vmcase(END)
        {
            loopCtr = ticks;
            goto end;
        }
        vmcase(MISSING)
        {
            throw ErrInternal(700, "RPNStackEval");
        }
        vmcase(UNKNOWN)
        {
            throw ErrInternal(610, "RPNStackEval");
        }
#undef vmnumeric
#undef vmbreak
#undef vmjump
#undef vmcase
    } catch (const ErrMathInternal& e) {
        if (!inCall)
            loopCtr = ticks;
        if (inHost)
            throw;
        rec_depth = 0;
        stack.clear();
        throw ErrMath(*in->tok, e.message);
    } catch (...) {
        if (!inCall)
            loopCtr = ticks;
        if (!inHost) {
            rec_depth = 0;
            stack.clear();
        }
        throw;
    }

end:
    if (--rec_depth > 0)
        return result;
    if (!stack.empty()) {
        stack.clear();
        throw ErrInternal(634, "RPNStackEval");
    }
    storeResult(result);
    return result;
}

} // namespace Vexmar
