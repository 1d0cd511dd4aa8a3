#include "RPNStackEval.h"

#include "Compiler.h"
#include "ErrBase.h"
#include "IntConv.h"
#include "OutNames.h"
#include "StackGuard.h"
#include "fnlist.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace Vexmar {

namespace {

// A condition or short-circuit operand: false only when it equals 0; NaN counts as true.
bool isTrue(const DataObject& v) { return double(v) != 0; }

// Pops a condition; a number goes without being moved out first.
[[gnu::always_inline]] inline bool popTruth(CDataStack& stack)
{
    DataObject* const v = stack.topValues(1);
    if (v && v->did == DataObject::NUMBER) {
        const bool truth = v->number != 0;
        stack.dropPlain();
        return truth;
    }
    return isTrue(stack.pop());
}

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

// The operators that CALC fuses and the comparisons that TEST fuses, on two numbers.
double arithmetic(Op op, double a, double b) { return op == Op::ADD ? a + b : op == Op::SUB ? a - b : a * b; }

bool comparison(Op op, double a, double b)
{
    if (op == Op::LESS) // first: the test of counted loops
        return a < b;
    switch (op) {
    case Op::GREATER: return a > b;
    case Op::LESS_EQ: return a <= b;
    default: return a >= b;
    }
}

// The comparison that a TEST runs: one of those above, or an OPERATOR "==" or "!=".
bool comparison(const Instr& op, double a, double b)
{
    if (op.op == Op::LESS)
        return a < b;
    if (op.op == Op::OPERATOR)
        return (a == b) == (op.a == EQ);
    return comparison(op.op, a, b);
}

bool isEquality(const Instr& in) { return in.op == Op::OPERATOR && (in.a == EQ || in.a == NE); }

// ++ and -- (by the token kind) of a number.
double stepped(int32_t kind, double old) { return kind == PREINC || kind == POSTINC ? old + 1 : old - 1; }

// Remainder of the 32-bit truncations, with the sign of the dividend; -2^31 % -1 gives 0
// instead of trapping.
double remainderOf(int32_t dividend, int32_t divisor)
{
    return divisor == -1 ? 0 : dividend % divisor;
}

double remainder32(const Token& t, double a, double b)
{
    const int32_t divisor = trunc32(b);
    if (divisor == 0)
        throw ErrMath(t, msg::SINGULARITY);
    return remainderOf(trunc32(a), divisor);
}

// The binary operators that cannot fail on two numbers x and y and have no instruction of
// their own: the name of their handler, their token kind and their value.
#define VEXMAR_NUMERIC_OPERATORS(X)                                                            \
    X(BIT_AND, '&', pattern32(x) & pattern32(y))                                               \
    X(BIT_OR, '|', pattern32(x) | pattern32(y))                                                \
    X(BIT_XOR, '^', pattern32(x) ^ pattern32(y))                                               \
    X(SHIFT_LEFT, SHL, static_cast<uint32_t>(pattern32(x) << (pattern32(y) % 32)))              \
    X(SHIFT_RIGHT, SHR, pattern32(x) >> (pattern32(y) % 32))                                    \
    X(POWER, POW, std::pow(x, y))                                                              \
    X(EQUAL, EQ, x == y)                                                                       \
    X(UNEQUAL, NE, !(x == y))

// An instruction of an operator with two operands.
bool isOperator(const Instr& in)
{
    switch (in.op) {
    case Op::ADD:
    case Op::SUB:
    case Op::MUL:
    case Op::DIV:
    case Op::REMAINDER:
    case Op::LESS:
    case Op::GREATER:
    case Op::LESS_EQ:
    case Op::GREATER_EQ:
    case Op::OPERATOR: return true;
    default: return false;
    }
}

// A LOAD before an INDEX of one index: a name's value as the next index.
bool isSubscript(const Instr* in) { return in[0].op == Op::LOAD && in[1].op == Op::INDEX && in[1].a == 1; }

// The handler an instruction runs: its op's, or the variant for what its token is. A test
// of "==" or "!=" before a branch runs as the comparisons' TEST does (it keeps its a: the
// ticks it covers).
Op variantOf(Instr& in, const Instr* end)
{
    switch (in.op) {
    case Op::ENTER:
        if (&in + 5 < end && isTestShape(&in, isEquality)) {
            const Instr* const part = &in;
            in.a = ticksOf(part + 1, 5);
            return part[1].op == Op::LOAD && part[2].op == Op::PUSH ? Op::TEST_K : Op::TEST;
        }
        break;
    case Op::OPERATOR:
        switch (in.a) {
#define VEXMAR_NUMERIC_VARIANT(name, kind, expr) \
    case kind: return Op::name;
            VEXMAR_NUMERIC_OPERATORS(VEXMAR_NUMERIC_VARIANT)
#undef VEXMAR_NUMERIC_VARIANT
        }
        break;
    case Op::UNARY:
        if (in.a == NEG)
            return Op::NEGATE;
        break;
    case Op::PUSH:
        if (in.tok->value.did != DataObject::NUMBER)
            break;
        return &in + 1 < end && (&in)[1].op == Op::OPERATOR ? Op::IMMEDIATE : Op::PUSH_NUMBER;
    case Op::LOAD: {
        const Instr* const next = &in + 1;
        if (next + 1 < end && isOperand(next[0]) && isOperator(next[1])) {
            in.a = ticksOf(next, 2);
            return next[0].op == Op::PUSH ? Op::CALC_K_ANY : Op::CALC_ANY;
        }
        if (next < end && isOperator(next[0]))
            return Op::NAME_OPERAND;
        if (next < end && next[0].op == Op::ELEMENT)
            return next + 2 < end && isSubscript(next + 1) ? Op::NAME_INDICES : Op::NAME_INDEX;
        if (isSubscript(&in))
            return Op::NAME_SUBSCRIPT;
        break;
    }
    default: break;
    }
    return in.op;
}

double onNumbers(int32_t op, double x, double y)
{
    switch (op) {
#define VEXMAR_NUMERIC_CASE(name, kind, expr) \
    case kind: return (expr);
        VEXMAR_NUMERIC_OPERATORS(VEXMAR_NUMERIC_CASE)
#undef VEXMAR_NUMERIC_CASE
    }
    throw ErrInternal(610, "RPNStackEval");
}

// The operator instruction op on two numbers, into x; false, with x as it was, where the
// operator would fail (a zero divisor) and must report it itself. Threading has put the
// handler of what the instruction does in its flag, so that one switch decides.
[[gnu::always_inline]] inline bool operate(const Instr& op, double& x, double y)
{
    switch (static_cast<Op>(op.flag)) {
    case Op::ADD: x += y; return true;
    case Op::SUB: x -= y; return true;
    case Op::MUL: x *= y; return true;
    case Op::DIV:
        if (y == 0)
            return false;
        x /= y;
        return true;
    case Op::REMAINDER: {
        const int32_t divisor = trunc32(y);
        if (divisor == 0)
            return false;
        x = remainderOf(trunc32(x), divisor);
        return true;
    }
    case Op::LESS: x = x < y; return true;
    case Op::GREATER: x = x > y; return true;
    case Op::LESS_EQ: x = x <= y; return true;
    case Op::GREATER_EQ: x = x >= y; return true;
#define VEXMAR_NUMERIC_CASE(name, kind, expr) \
    case Op::name: x = (expr); return true;
        VEXMAR_NUMERIC_OPERATORS(VEXMAR_NUMERIC_CASE)
#undef VEXMAR_NUMERIC_CASE
    default: return false;
    }
}

// "==" and "!=" on the two values on top, of any kinds: the left one becomes the answer.
// False when there are not two values (the general operator reports it).
[[gnu::always_inline]] inline bool compareTop(CDataStack& stack, bool wantEqual)
{
    DataObject* const a = stack.topValues(2);
    if (!a)
        return false;
    const bool equal = a[0].did == DataObject::STRING && a[1].did == DataObject::STRING
                           ? *std::as_const(a[0]).getPtrStrValue() == *std::as_const(a[1]).getPtrStrValue()
                           : !(a[0] != a[1]);
    a[0].becomeNumber(equal == wantEqual);
    stack.drop(1);
    return true;
}

// The numeric meaning of a compound assignment operator or of the matching binary operator.
double combine(const Token& t, uint32_t op, double a, double b)
{
    switch (op) {
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case '%': return remainder32(t, a, b);
    }
    return onNumbers(static_cast<int32_t>(op), a, b);
}

// NEG, "!", "~" and the integer casts of a number, by token kind.
double unaryOnNumber(int32_t op, double x)
{
    switch (op) {
    case NEG: return -x;
    case '!': return x == 0 ? 1 : 0;
    case '~': return static_cast<uint32_t>(~pattern32(x));
    }
    const uint32_t bits = castBits32(x);
    switch (op) {
    case CAST_U8: return bits & 0xFFu;
    case CAST_U16: return bits & 0xFFFFu;
    case CAST_U32: return bits;
    case CAST_S8: return static_cast<int8_t>(bits);
    case CAST_S16: return static_cast<int16_t>(bits);
    case CAST_S32: return static_cast<int32_t>(bits);
    }
    throw ErrInternal(610, "RPNStackEval");
}

// The element of base at index, read without a change; null unless index is a number
// within base, a list (the general access then decides what it is).
[[gnu::always_inline]] inline const DataObject* elementAt(const DataObject* base, const DataObject* index)
{
    if (base->did != DataObject::LIST || index->did != DataObject::NUMBER)
        return nullptr;
    const DataObject::List& list = *base->getPtrListValue();
    const uint32_t i = pattern32(index->number);
    return i < list.size() ? &list[i] : nullptr;
}

// The element that the n indices from `indices` on address in base, as elementAt.
const DataObject* elementOf(const DataObject* base, const DataObject* indices, size_t n)
{
    for (size_t k = 0; k < n && base; ++k)
        base = elementAt(base, indices + k);
    return base;
}

// "=" and the compound operators that cannot fail, on numbers (for a compound one the target
// is a number); false for the others.
bool setNumber(int32_t op, DataObject& target, double v)
{
    // "+=" first: the one that sums in loops.
    if (op == '+') {
        target.number += v;
        return true;
    }
    switch (op) {
    case 0: break;
    case '-': v = target.number - v; break;
    case '*': v = target.number * v; break;
    case '/': v = target.number / v; break;
    default: return false;
    }
    target.becomeNumber(v);
    return true;
}

// The global label, or a new one in `made` when there is none, so that nothing changes yet.
DataObject& labelOrMade(LabelMap& labels, LabelMap& made, const char* name)
{
    const auto found = labels.find(name);
    return found != labels.end() ? found->second : made[name];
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
        slot.name->local = nullptr;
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
    return static_cast<uint32_t>(name.local - ev.localSlots.data());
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
    if (!globalOnly && name.local)
        return &name.local->value;
    return globalLabel(name);
}

// The global label, made EMPTY when the global scope has none.
DataObject& CRPNStackEval::globalTarget(Symbol& name)
{
    if (DataObject* found = globalLabel(name))
        return *found;
    DataObject& made = globalLabels[name.name];
    name.global = &made;
    return made;
}

// The label of the innermost scope, made EMPTY there when that scope has none.
DataObject& CRPNStackEval::innermostLabel(Symbol& name)
{
    if (scopes.size() == 1)
        return globalTarget(name);
    if (LocalSlot* slot = innermostLocal(name))
        return slot->value;
    return bindLocal(name, DataObject()).value;
}

DataObject* CRPNStackEval::getIndexedDob(DataObject* base, int count)
{
    return stepInto(stack, base, count);
}

// All or nothing: everything that can run out of memory comes before the first change, and
// a label that is missing waits in `made` until then.
void CRPNStackEval::storeResult(const DataObject& result)
{
    if (result.did == DataObject::MESSAGE)
        return;
    LabelMap made;
    DataObject& list = labelOrMade(globalLabels, made, OUT_LIST);
    DataObject& last = labelOrMade(globalLabels, made, OUT_STR);
    const bool appends = outIndex >= 0 && outIndex < OUT_INDEX_MAX && list.did == DataObject::LIST &&
                         std::as_const(list).getPtrListValue()->size() == static_cast<size_t>(outIndex) + 1;
    if (appends) {
        list.getPtrListValue()->push_back(result);
    } else {
        DataObject fresh(DataObject::LIST);
        fresh.getPtrListValue()->push_back(result);
        list = std::move(fresh);
    }
    globalLabels.merge(made);
    last = result;
    outIndex = appends ? outIndex + 1 : 0;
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

// A read of name[i, ...] whose every index is a number within a list: the element replaces
// the indices at once. False, with nothing changed, for anything else.
bool CRPNStackEval::readElement(const Instr& in)
{
    const Token& t = *in.tok;
    if (t.id != IDENT || t.flags != Token::INDEXED || t.count <= 0)
        return false;
    const size_t n = static_cast<size_t>(t.count);
    DataObject* const indices = stack.topValues(n);
    const DataObject* const label = visibleLabel(*static_cast<Symbol*>(in.p));
    const DataObject* const element = indices && label ? elementOf(label, indices, n) : nullptr;
    if (!element)
        return false;
    if (in.flag) {
        indices[0].replacePlain(*element);
        stack.dropPlain(n - 1);
    } else {
        stack.dropPlain(n);
    }
    return true;
}

// An assignment to name[i, ...] whose every index is a number within a list: the lists on the
// way are made the label's own and the element is changed in place. False, with nothing
// changed, for anything else; the general assignment then decides.
bool CRPNStackEval::assignElement(const Instr& in)
{
    const Token& t = *in.tok;
    if (t.flags != Token::INDEXED || t.count <= 0)
        return false;
    const size_t n = static_cast<size_t>(t.count);
    DataObject* const indices = stack.topValues(n + 1);
    DataObject* target = visibleLabel(*static_cast<Symbol*>(in.p));
    if (!indices || !target)
        return false;
    // Each list on the way is made the label's own, which no one can tell from a failed walk
    // that leaves the rest to the general path. The value stays on the stack meanwhile: a
    // list it shares is copied, as when it is popped first.
    for (size_t k = 0; k < n; ++k) {
        if (target->did != DataObject::LIST || indices[k].did != DataObject::NUMBER)
            return false;
        DataObject::List& list = *target->getPtrListValue();
        const uint32_t i = pattern32(indices[k].number);
        if (i >= list.size())
            return false;
        target = &list[i];
    }
    DataObject& v = indices[n];
    if (t.op == '+' && target->did == DataObject::NUMBER && v.did == DataObject::NUMBER)
        target->number += v.number;
    else
        applyAssignment(t, *target, std::move(v));
    stack.drop(1); // the value, which may still hold a part
    stack.dropPlain(n);
    if (in.flag)
        stack.push(*target);
    return true;
}

// The operator of an assignment token on its target.
void CRPNStackEval::applyAssignment(const Token& t, DataObject& target, DataObject&& v)
{
    switch (t.op) {
    case 0: target = std::move(v); break;
    case '+': addTo(target, std::move(v)); break;
    default: {
        const double a = double(target);
        target.number = combine(t, t.op, a, double(v));
    }
    }
}

// A command whose result goes back to the label it read its first argument from, as in
// p = PushBack(p, x): when the label still holds that argument, the command changes the
// argument in place, which then holds the label's part alone unless other values share it
// too. False, with nothing changed, when the label holds something else.
bool CRPNStackEval::callInPlace(const fn_list_item_t& row, const Instr& set)
{
    const size_t n = row.argCount();
    DataObject* const args = stack.topValues(n);
    DataObject* const target = presentTarget(*static_cast<Symbol*>(set.p));
    if (!args || !target || !target->hasCompound() || target->did != args[0].did ||
        target->compound != args[0].compound)
        return false;
    // The command fails before it changes anything: its argument still holds the old value.
    target->deleteCompound();
    try {
        invokeInPlace(row, args);
    } catch (...) {
        *target = args[0];
        throw;
    }
    stack.drop(n - 1);
    return true;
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
        target = (t.flags & Token::GLOBAL_SCOPE) ? &globalTarget(name) : &innermostLabel(name);
    }
    applyAssignment(t, *target, std::move(v));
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
    if (t.id == CAST_STRING)
        a = DataObject(a.formattedString(0), DataObject::STRING);
    else
        a.number = unaryOnNumber(t.id, double(a));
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

// The slots move: every link into them moves along.
void CRPNStackEval::growSlots()
{
    const auto oldFirst = reinterpret_cast<uintptr_t>(localSlots.data());
    const uintptr_t oldEnd = oldFirst + localSlots.size() * sizeof(LocalSlot);
    localSlots.reserve(std::max<size_t>(16, 2 * localSlots.capacity()));
    LocalSlot* const first = localSlots.data();
    const auto moved = [&](LocalSlot*& link) {
        const auto at = reinterpret_cast<uintptr_t>(link);
        if (at >= oldFirst && at < oldEnd)
            link = first + (at - oldFirst) / sizeof(LocalSlot);
    };
    for (LocalSlot& slot : localSlots) {
        moved(slot.hidden);
        moved(slot.name->local);
    }
}

void CRPNStackEval::reserveFrames()
{
    if (callFrames.size() >= MAX_CALL_FRAMES)
        throw ErrMathInternal("recursion", msg::RECURSION);
    callFrames.reserve(std::min(MAX_CALL_FRAMES, std::max<size_t>(64, 2 * callFrames.capacity())));
}

// Ends the innermost call that the dispatch loop runs: its scope is cut and the function let
// go. Returns where the caller goes on.
inline Instr* CRPNStackEval::leaveCall()
{
    CallFrame& frame = callFrames.back();
    Instr* const next = frame.returnTo;
    if (scopes.size() == frame.scopesBefore + 1) [[likely]] {
        // The call's scope is the innermost, as it is unless a clear-all has cut it off.
        unbindDownTo(localSlots.data() + frame.firstSlot);
        scopes.pop_back();
    } else {
        cutScope(frame.scopesBefore, frame.firstSlot);
    }
    FuncObject& f = *frame.function;
    callFrames.pop_back();
    endCall(f);
    return next;
}

namespace {

// An error of the language raised inside a user function, in the function's context.
std::exception_ptr withContext(std::exception_ptr error, const std::string& context)
{
    try {
        std::rethrow_exception(error);
    } catch (ErrBase& e) {
        return std::make_exception_ptr(ErrInDefFunc(context, e.GetErrorMessage()));
    } catch (...) {
        return error;
    }
}

} // namespace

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
    // User-function calls run here in frames of their own, above the frames of enclosing runs;
    // the result that the markers pop is that of the innermost.
    const size_t frameBase = callFrames.size();
    size_t calls = 0; // the frames above frameBase: calls of this run that have not ended
    // The value a marker pops: the run's, or that of the innermost call's body.
    const auto resultOfRun = [&]() -> DataObject& {
        if (!calls)
            return result;
        if (bodyResults.empty() || bodyResults.back().first != callFrames.size())
            bodyResults.emplace_back(callFrames.size(), DataObject());
        return bodyResults.back().second;
    };
    Instr* in = code.instrs.data(); // the instruction being run
    bool inHost = false; // the host's processEvents lies outside this run's error handling
    // The host is set between evaluations only, and changes the break flag only in
    // processEvents: the break is tested there, and at the first token for a break asked for
    // before the run. The token count lives in registers here, as the visits left until the
    // host's next turn and the count at that turn; with a host it goes back to loopCtr
    // wherever nested runs count on (calls) and on every way out.
    Callback* const host = callback;
    uint32_t untilTurn, turnAt;
#define vmticks() (turnAt - untilTurn)
#define vmcountfrom(ticks)                                                 \
    do {                                                                   \
        untilTurn = CALLBACK_INTERVAL - (ticks) % CALLBACK_INTERVAL;       \
        turnAt = (ticks) + untilTurn;                                      \
    } while (0)
    vmcountfrom(loopCtr);
    // The depth and its limit live in registers too: they go back to rec_depth, and come from
    // it and from recursion_limit again, around everything that runs outside the loop.
    int depth = rec_depth;
    int limit = recursion_limit;
    bool inCall = false; // a call counts on in loopCtr itself, also when it throws
    void* resume = nullptr; // where a token's visit goes on after the host's turn
    Code* callee = nullptr; // the body of the user function a call enters
    double argument = 0; // a call's one argument, when it was computed in place
    const auto callHost = [&] {
        if (host) {
            loopCtr = vmticks();
            rec_depth = depth;
            inHost = true;
            host->processEvents();
            inHost = false;
            depth = rec_depth;
            limit = recursion_limit;
        }
    };
    try {
        // Threaded dispatch: every handler jumps straight to the next instruction's handler
        // (so no handler's local object may be alive at its jump). An instruction that stands
        // for a token enters its handler through the token loop's visit (tick_), the others
        // directly (op_): the host is called every CALLBACK_INTERVAL visits.
#define VEXMAR_OP_LABELS(name) &&op_##name, &&tick_##name,
        static void* const handlers[] = {VEXMAR_OPS(VEXMAR_OP_LABELS)};
#undef VEXMAR_OP_LABELS
        // Jumps and the constants and definitions that instructions name become pointers, so
        // that no instruction needs to know the code it belongs to.
        const auto thread = [](Code& c) {
            for (Instr& i : c.instrs) {
                const Op variant = variantOf(i, std::to_address(c.instrs.end()));
                i.handler = handlers[2 * static_cast<size_t>(variant) + i.tick];
                if (isOperator(i))
                    i.flag = static_cast<uint8_t>(variant); // for operate

                switch (i.op) {
                case Op::JUMP:
                case Op::BRANCH:
                case Op::SHORT:
                case Op::VALUE_PART:
                case Op::STEP_PART: i.target = c.instrs.data() + i.a; break;
                case Op::QUOTE:
                case Op::MESSAGE:
                case Op::BEGIN_LOOP: i.p = i.a < 0 ? nullptr : &c.constants[static_cast<size_t>(i.a)]; break;
                case Op::DEFINE: i.p = i.a < 0 ? nullptr : &c.definitions[static_cast<size_t>(i.a)]; break;
                default: break;
                }
            }
            c.threaded = true;
        };
#define vmcase(name)                                                       \
    tick_##name:                                                           \
    if (--untilTurn == 0) {                                                \
        resume = &&op_##name;                                              \
        goto hostTurn;                                                     \
    }                                                                      \
    op_##name:
#define vmjump(target)                                                     \
    do {                                                                   \
        in = (target);                                                     \
        goto* in->handler;                                                 \
    } while (0)
#define vmbreak vmjump(in + 1)
// A call that runs outside the loop (a built-in, a lookup, a pure function) counts on in
// loopCtr itself, also when it throws.
#define vmoutside(call)                                                    \
    do {                                                                   \
        if (host)                                                          \
            loopCtr = vmticks();                                           \
        rec_depth = depth;                                                 \
        inCall = true;                                                     \
        call;                                                              \
        inCall = false;                                                    \
        depth = rec_depth;                                                 \
        limit = recursion_limit;                                           \
        if (host)                                                          \
            vmcountfrom(loopCtr);                                          \
    } while (0)
// A fast path that covers k tokens after this one counts them all at once, unless the host's
// turn falls among them: then they run one by one (without a host too, which changes nothing
// but saves the test).
#define vmcovers(k) ((k) < untilTurn)
// An operator on two numbers works in place; any other operands take the general path.
#define vmnumeric(name, expr, guard)                                       \
    vmcase(name)                                                           \
    {                                                                      \
        DataObject* a = stack.numberPair();                                \
        if (a && (guard)) {                                                \
            const double x = a->number, y = a[1].number;                   \
            a->number = (expr);                                            \
            stack.dropPlain();                                             \
        } else if (!(Op::name == Op::EQUAL || Op::name == Op::UNEQUAL) ||  \
                   !compareTop(stack, Op::name == Op::EQUAL)) {            \
            binaryOperator(*in->tok);                                      \
        }                                                                  \
        vmbreak;                                                           \
    }

        if (!code.threaded)
            thread(code);
        if (breakRequested && in->tick) {
            if (--untilTurn == 0) {
                callHost();
                vmcountfrom(turnAt);
            }
            breakRequested = false;
            throw ErrBreakSig();
        }
        vmjump(code.instrs.data());

    hostTurn:
        callHost();
        vmcountfrom(turnAt);
        if (breakRequested) {
            breakRequested = false;
            throw ErrBreakSig();
        }
        goto* resume;


        vmcase(PUSH)
        {
            stack.push(in->tok->value);
            vmbreak;
        }
        vmcase(PUSH_NUMBER)
        {
            stack.push(in->tok->value.number);
            vmbreak;
        }
        vmcase(IMMEDIATE)
        {
            // The operator after it, on a number on top; a zero divisor takes the general path.
            const uint32_t covered = in[1].tick;
            DataObject* const x = stack.topValues(1);
            if (x && x->did == DataObject::NUMBER && vmcovers(covered) &&
                operate(in[1], x->number, in->tok->value.number)) {
                untilTurn -= covered;
                vmjump(in + 2);
            }
            goto op_PUSH;
        }
        vmcase(NAME_OPERAND)
        {
            // The operator after it, on the value on top and the name's value where it lies.
            const DataObject* const y = visibleLabel(*static_cast<Symbol*>(in->p));
            DataObject* const x = stack.topValues(1);
            const uint32_t covered = in[1].tick;
            if (x && y && x->did == DataObject::NUMBER && y->did == DataObject::NUMBER && vmcovers(covered) &&
                operate(in[1], x->number, y->number)) {
                untilTurn -= covered;
                vmjump(in + 2);
            }
            // Two strings compared: the name's string is read where it lies.
            const auto op = static_cast<Op>(in[1].flag);
            if (x && y && (op == Op::EQUAL || op == Op::UNEQUAL) && x->did == DataObject::STRING &&
                y->did == DataObject::STRING && vmcovers(covered)) {
                const bool equal = *std::as_const(*x).getPtrStrValue() == *y->getPtrStrValue();
                x->becomeNumber(equal == (op == Op::EQUAL));
                untilTurn -= covered;
                vmjump(in + 2);
            }
            goto op_LOAD;
        }
        vmcase(NAME_SUBSCRIPT)
        {
            // The INDEX after it, of the list on top at the name's number.
            const DataObject* const index = visibleLabel(*static_cast<Symbol*>(in->p));
            DataObject* const list = stack.topValues(1);
            const uint32_t covered = in[1].tick;
            if (index && list && index->did == DataObject::NUMBER && list->did == DataObject::LIST &&
                vmcovers(covered)) {
                const DataObject::List& elements = *std::as_const(*list).getPtrListValue();
                const uint32_t i = pattern32(index->number);
                if (i < elements.size()) {
                    untilTurn -= covered;
                    {
                        DataObject kept(elements[i]); // the list may hold the element's only share
                        *list = std::move(kept);
                    }
                    vmjump(in + 2);
                }
            }
            goto op_LOAD;
        }
        vmcase(NAME_INDEX)
        {
            // The ELEMENT after it, of the name's number as the index.
            const DataObject* const index = visibleLabel(*static_cast<Symbol*>(in->p));
            const DataObject* const list = visibleLabel(*static_cast<Symbol*>(in[1].p));
            const uint32_t covered = in[1].tick;
            const DataObject* element;
            if (index && list && vmcovers(covered) && (element = elementAt(list, index))) {
                untilTurn -= covered;
                if (in[1].flag)
                    stack.push(*element);
                vmjump(in + 2);
            }
            goto op_LOAD;
        }
        vmcase(NAME_INDICES)
        {
            // NAME_INDEX, and the LOAD and INDEX pairs after it that index on by names: only
            // the last element is pushed.
            const DataObject* const index = visibleLabel(*static_cast<Symbol*>(in->p));
            const DataObject* element = visibleLabel(*static_cast<Symbol*>(in[1].p));
            uint32_t covered = in[1].tick;
            if (index && element && vmcovers(covered) && (element = elementAt(element, index))) {
                Instr* next = in + 2;
                while (next->op == Op::LOAD && next[1].op == Op::INDEX && next[1].a == 1) {
                    const DataObject* const further = visibleLabel(*static_cast<Symbol*>(next->p));
                    const DataObject* const deeper = further ? elementAt(element, further) : nullptr;
                    const uint32_t ticks = covered + next->tick + next[1].tick;
                    if (!deeper || !vmcovers(ticks))
                        break;
                    element = deeper;
                    covered = ticks;
                    next += 2;
                }
                untilTurn -= covered;
                stack.push(*element);
                vmjump(next);
            }
            goto op_LOAD;
        }
        vmcase(LOAD)
        {
            Symbol& name = *static_cast<Symbol*>(in->p);
            const DataObject* v = visibleLabel(name);
            if (!v)
                throw ErrUndefSym(*in->tok);
            stack.push(*v);
            vmbreak;
        }
        vmcase(CALC)
        {
            // The name, the operand and the operator after it, on two numbers.
            const DataObject* x = visibleLabel(*static_cast<Symbol*>(in->p));
            const DataObject* y = operandValue(in[1]);
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && y && x->did == DataObject::NUMBER && y->did == DataObject::NUMBER && vmcovers(covered)) {
                untilTurn -= covered;
                stack.push(arithmetic(in[2].op, x->number, y->number));
                vmjump(in + 3);
            }
            goto op_LOAD;
        }
        vmcase(CALC_K)
        {
            const DataObject* x = visibleLabel(*static_cast<Symbol*>(in->p));
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && x->did == DataObject::NUMBER && vmcovers(covered)) {
                const double v = arithmetic(in[2].op, x->number, in[1].tok->value.number);
                // The argument of a user function's call goes straight to its parameter.
                if ((callee = oneArgumentBody(in[3])) && depth < limit && vmcovers(covered + in[3].tick)) {
                    untilTurn -= covered + in[3].tick;
                    in += 3;
                    argument = v;
                    goto callNumber;
                }
                untilTurn -= covered;
                stack.push(v);
                vmjump(in + 3);
            }
            goto op_LOAD;
        }
        vmcase(CALC_ANY)
        {
            const DataObject* x = visibleLabel(*static_cast<Symbol*>(in->p));
            const DataObject* y = operandValue(in[1]);
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && y && x->did == DataObject::NUMBER && y->did == DataObject::NUMBER && vmcovers(covered)) {
                double v = x->number;
                if (operate(in[2], v, y->number)) {
                    untilTurn -= covered;
                    stack.push(v);
                    vmjump(in + 3);
                }
            }
            goto op_LOAD;
        }
        vmcase(CALC_K_ANY)
        {
            const DataObject* x = visibleLabel(*static_cast<Symbol*>(in->p));
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && x->did == DataObject::NUMBER && vmcovers(covered)) {
                double v = x->number;
                if (operate(in[2], v, in[1].tok->value.number)) {
                    untilTurn -= covered;
                    stack.push(v);
                    vmjump(in + 3);
                }
            }
            goto op_LOAD;
        }
        vmcase(ASK)
        {
            // The CALL after it, once it has found a built-in that only looks at its argument.
            const Instr& call = in[1];
            const auto* row = static_cast<const fn_list_item_t*>(call.p);
            const DataObject* v = visibleLabel(*static_cast<Symbol*>(in->p));
            if (call.flag == CALL_BUILTIN && row->code == fn_list_item_t::QUESTION && v && vmcovers(call.tick)) {
                untilTurn -= call.tick;
                stack.push(reinterpret_cast<double (*)(const DataObject&)>(row->fn)(*v));
                vmjump(in + 2);
            }
            if (!v)
                throw ErrUndefSym(*in->tok);
            if (v->did == DataObject::NUMBER && (callee = oneArgumentBody(call)) && depth < limit &&
                vmcovers(call.tick)) {
                untilTurn -= call.tick;
                in += 1;
                argument = v->number;
                goto callNumber;
            }
            stack.push(*v);
            vmbreak;
        }
        vmcase(ACCESS)
        {
            if (!readElement(*in))
                access(*in);
            vmbreak;
        }
        vmcase(ASSIGN)
        {
            // name[i] = number, or a compound operator that cannot fail on numbers: the element
            // changed where it lies; assignElement's walk of one step, in place.
            const Token& t = *in->tok;
            DataObject* const top = stack.topValues(2); // the index and the value
            DataObject* const label = visibleLabel(*static_cast<Symbol*>(in->p));
            if (t.flags == Token::INDEXED && t.count == 1 && top && label && label->did == DataObject::LIST &&
                top[0].did == DataObject::NUMBER && top[1].did == DataObject::NUMBER) {
                const uint32_t i = pattern32(top[0].number);
                if (i < std::as_const(*label).getPtrListValue()->size()) {
                    DataObject& element = (*label->getPtrListValue())[i];
                    if ((t.op == 0 || element.did == DataObject::NUMBER) &&
                        setNumber(static_cast<int32_t>(t.op), element, top[1].number)) {
                        if (in->flag) {
                            top[0].number = element.number;
                            stack.dropPlain();
                        } else {
                            stack.dropPlain(2);
                        }
                        vmbreak;
                    }
                }
            }
            if (!assignElement(*in))
                assign(*in);
            vmbreak;
        }
        vmcase(ELEMENT)
        {
            // name[i], the most common access: readElement's walk of one step, in place.
            const DataObject* label = visibleLabel(*static_cast<Symbol*>(in->p));
            DataObject* index = stack.topValues(1);
            if (label && index && label->did == DataObject::LIST && index->did == DataObject::NUMBER) {
                const DataObject::List& list = *label->getPtrListValue();
                const uint32_t i = pattern32(index->number);
                if (i < list.size()) {
                    if (!in->flag)
                        stack.dropPlain();
                    else
                        index->replacePlain(list[i]);
                    vmbreak;
                }
            }
            access(*in);
            vmbreak;
        }
        vmcase(SET_NAME)
        {
            DataObject* target = presentTarget(*static_cast<Symbol*>(in->p));
            DataObject& v = stack.top();
            if (target && v.did == DataObject::NUMBER && (in->a == 0 || target->did == DataObject::NUMBER) &&
                setNumber(in->a, *target, v.number)) {
                if (in->flag)
                    v.number = target->number;
                else
                    stack.dropPlain();
                vmbreak;
            }
            assign(*in);
            vmbreak;
        }
        vmcase(STEP_NAME)
        {
            DataObject* target = visibleLabel(*static_cast<Symbol*>(in->p));
            if (target && target->did == DataObject::NUMBER) {
                const double old = target->number;
                target->number = stepped(in->a, old);
                if (in->flag)
                    stack.push(in->a == PREINC || in->a == PREDEC ? target->number : old);
                vmbreak;
            }
            access(*in);
            vmbreak;
        }
        vmnumeric(ADD, x + y, true)
        vmnumeric(SUB, x - y, true)
        vmnumeric(MUL, x * y, true)
        vmnumeric(DIV, x / y, a[1].number != 0)
        vmcase(REMAINDER)
        {
            DataObject* a = stack.numberPair();
            int32_t divisor;
            if (a && (divisor = trunc32(a[1].number)) != 0) {
                a->number = remainderOf(trunc32(a->number), divisor);
                stack.dropPlain();
            } else {
                binaryOperator(*in->tok);
            }
            vmbreak;
        }
        vmnumeric(LESS, x < y, true)
        vmnumeric(GREATER, x > y, true)
        vmnumeric(LESS_EQ, x <= y, true)
        vmnumeric(GREATER_EQ, x >= y, true)
        // OPERATOR goes to the handler of its operator (see thread): two numbers answer in
        // place, and "==" and "!=" compare any two values without the general operator.
        vmcase(OPERATOR)
        {
            binaryOperator(*in->tok);
            vmbreak;
        }
#define VEXMAR_NUMERIC_HANDLER(name, kind, expr) vmnumeric(name, expr, true)
        VEXMAR_NUMERIC_OPERATORS(VEXMAR_NUMERIC_HANDLER)
#undef VEXMAR_NUMERIC_HANDLER
        // UNARY likewise: the negation of a number in place, the others through their kind.
        vmcase(UNARY)
        {
            DataObject* v = stack.topValues(1);
            if (v && v->did == DataObject::NUMBER && in->a != CAST_STRING)
                v->number = unaryOnNumber(in->a, v->number);
            else
                unaryOperator(*in->tok);
            vmbreak;
        }
        vmcase(NEGATE)
        {
            DataObject* v = stack.topValues(1);
            if (v && v->did == DataObject::NUMBER)
                v->number = -v->number;
            else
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
        vmcase(APPEND)
        {
            // The SET_NAME after it, when its label holds a list.
            const Instr& set = in[1];
            DataObject* target = presentTarget(*static_cast<Symbol*>(set.p));
            if (target && target->did == DataObject::LIST && !stack.empty() && vmcovers(set.tick)) {
                untilTurn -= set.tick;
                target->getPtrListValue()->push_back(std::move(stack.top()));
                stack.dropPlain();
                if (set.flag)
                    stack.push(*target);
                vmjump(in + 2);
            }
            goto op_LIST; // the LIST of one value it stands for
        }
        vmcase(INDEX)
        {
            // The element of a list on top, through numbers within it, replaces the list.
            const size_t n = static_cast<size_t>(in->a);
            DataObject* base = stack.topValues(n + 1);
            const DataObject* element = base ? elementOf(base, base + 1, n) : nullptr;
            if (element && n > 0) {
                {
                    DataObject kept(*element); // the base may hold the element's only share
                    stack.dropPlain(n);
                    *base = std::move(kept);
                }
                vmbreak;
            }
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
            resultOfRun() = stack.pop();
            vmbreak;
        }
        vmcase(CALL)
        {
            FuncObject* f;
            if (in->flag == CALL_USER && in->gen == funcGen) {
                f = static_cast<FuncObject*>(in->p); // found before, and still the one defined
            } else {
                if (in->flag != CALL_BUILTIN) {
                    in->a = 0;
                    vmoutside(f = call(*in));
                }
                if (in->flag == CALL_BUILTIN) {
                    const auto& row = *static_cast<const fn_list_item_t*>(in->p);
                    bool done = false;
                    if (row.inPlace && in[1].op == Op::SET_NAME && in[1].a == 0)
                        vmoutside(done = callInPlace(row, in[1]));
                    if (!done)
                        vmoutside(invokeRow(*this, row));
                    vmbreak;
                }
                // Compiled, and of one parameter: later calls may go straight in.
                in->a = codeOf(*f).params.size() == 1;
            }
            // A user function: its scope and parameters first, then its body one level deeper.
            // A failure before the body runs is not the call's own: it comes before the frame.
            Code& body = codeOf(*f);
            const size_t params = body.params.size();
            if (callFrames.room() == 0)
                reserveFrames();
            if (params == 1 ? stack.empty() : stack.size() < params)
                stack.drop(params); // reports the underflow
            if (depth >= limit)
                throw ErrMathInternal("recursion", msg::RECURSION);
            openCall(in); // in->p is f
            if (params == 1) {
                // Most functions take one argument: bound without the loop.
                bindLocal(*body.params[0], std::move(stack.top()));
                stack.dropPlain();
            } else {
                bindParameters(body);
            }
            callee = &body;
            goto enterBody;
        }
        callNumber:
        {
            // A CALL of callee, found already, whose one argument is a number computed in place.
            if (callFrames.room() == 0)
                reserveFrames();
            openCall(in);
            bindLocal(*callee->params[0], argument);
        }
        enterBody:
            ++depth;
            ++calls;
            if (!callee->threaded)
                thread(*callee);
            vmjump(callee->instrs.data());
        vmcase(APPLY)
        {
            vmoutside(eval_purefn(*in->tok));
            vmbreak;
        }
        vmcase(QUOTE)
        {
            stack.push(*static_cast<const DataObject*>(in->p));
            vmbreak;
        }
        vmcase(MESSAGE)
        {
            stack.push(*static_cast<const DataObject*>(in->p));
            vmbreak;
        }
        vmcase(DEFINE)
        {
            define(*in);
            vmbreak;
        }
        vmcase(ENTER)
        {
            if (++depth > limit) {
                --depth;
                throw ErrMathInternal("recursion", msg::RECURSION);
            }
            vmbreak;
        }
        vmcase(TEST)
        {
            // The part's two operands, its comparison, its end and the BRANCH after it.
            const DataObject* x = operandValue(in[1]);
            const DataObject* y = operandValue(in[2]);
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && y && x->did == DataObject::NUMBER && y->did == DataObject::NUMBER &&
                depth < limit && vmcovers(covered)) {
                untilTurn -= covered;
                const bool holds = comparison(in[3], x->number, y->number);
                vmjump(holds == static_cast<bool>(in[5].flag) ? in[5].target : in + 6);
            }
            goto op_ENTER;
        }
        vmcase(TEST_K)
        {
            const DataObject* x = visibleLabel(*static_cast<Symbol*>(in[1].p));
            const uint32_t covered = static_cast<uint32_t>(in->a);
            if (x && x->did == DataObject::NUMBER && depth < limit && vmcovers(covered)) {
                untilTurn -= covered;
                const bool holds = comparison(in[3], x->number, in[2].tok->value.number);
                vmjump(holds == static_cast<bool>(in[5].flag) ? in[5].target : in + 6);
            }
            goto op_ENTER;
        }
        vmcase(VALUE_PART)
        {
            const DataObject* v = operandValue(in[1]);
            const uint32_t covered = in->flag;
            if (v && depth < limit && vmcovers(covered)) {
                untilTurn -= covered;
                stack.push(*v);
                vmjump(in->target);
            }
            goto op_ENTER;
        }
        vmcase(STEP_PART)
        {
            DataObject* target = visibleLabel(*static_cast<Symbol*>(in[1].p));
            const uint32_t covered = in->flag;
            if (target && target->did == DataObject::NUMBER && depth < limit && vmcovers(covered)) {
                untilTurn -= covered;
                target->number = stepped(in[1].a, target->number);
                vmjump(in->target);
            }
            goto op_ENTER;
        }
        vmcase(PART_END)
        {
            if (in->flag == 1)
                stack.drop(1);
            --depth;
            vmbreak;
        }
        vmcase(JUMP)
        {
            vmjump(in->target);
        }
        vmcase(BRANCH)
        {
            if (popTruth(stack) == static_cast<bool>(in->flag))
                vmjump(in->target);
            vmbreak;
        }
        vmcase(SHORT)
        {
            const bool first = popTruth(stack);
            if (first == (in->tok->id == OR)) {
                stack.push(first ? 1.0 : 0.0);
                vmjump(in->target);
            }
            vmbreak;
        }
        vmcase(TRUTH)
        {
            DataObject& v = stack.top();
            v.becomeNumber(isTrue(v) ? 1 : 0);
            vmbreak;
        }
        vmcase(BEGIN_LOOP)
        {
            stack.push(in->p ? *static_cast<const DataObject*>(in->p) : DataObject());
            vmbreak;
        }
        vmcase(RELEASE)
        {
            DataObject& v = stack.top();
            if (v.hasCompound())
                v.deleteCompound();
            v.did = DataObject::EMPTY;
            v.number = 0;
            vmbreak;
        }
        vmcase(KEEP)
        {
            stack.popIntoBelow();
            vmbreak;
        }
        vmcase(RETURN)
        {
            resultOfRun() = stack.pop();
            if (calls)
                goto callEnd;
            if (host)
                loopCtr = vmticks();
            if (position)
                *position = code.stop;
            rec_depth = depth - 1;
            return result;
        }
        vmcase(FINISH)
        {
            if (!calls) {
                result = stack.pop();
                if (host)
                    loopCtr = vmticks();
                rec_depth = depth;
                goto end;
            }
            // A user function's body has ended: its value stays on the stack for the caller.
            (void)stack.top(); // a body that left no value fails as the pop would
            --depth;
            --calls;
            in = leaveCall();
            vmjump(in);
        }
        vmcase(END)
        {
            if (!calls) {
                if (host)
                    loopCtr = vmticks();
                rec_depth = depth;
                goto end;
            }
        callEnd:
            // The body of a user function has ended: the value its last marker popped goes to
            // the caller.
            if (!bodyResults.empty() && bodyResults.back().first == callFrames.size()) {
                stack.push(std::move(bodyResults.back().second));
                bodyResults.pop_back();
            } else {
                stack.push(DataObject());
            }
            --depth;
            --calls;
            in = leaveCall();
            vmjump(in);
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
#undef vmcovers
#undef vmoutside
#undef vmbreak
#undef vmjump
#undef vmcase
    } catch (...) {
        if (host && !inCall)
            loopCtr = vmticks();
        std::exception_ptr error = std::current_exception();
        if (!inHost) {
            rec_depth = 0;
            stack.clear();
            try {
                throw;
            } catch (const ErrMathInternal& e) {
                error = std::make_exception_ptr(ErrMath(*in->tok, e.message));
            } catch (...) {
            }
        }
        // Each call run here adds its context to an error of the language, innermost first.
        while (callFrames.size() > frameBase) {
            error = withContext(error, functionKey(*callFrames.back().returnTo[-1].tok));
            leaveCall();
        }
        while (!bodyResults.empty() && bodyResults.back().first > frameBase)
            bodyResults.pop_back();
        std::rethrow_exception(error);
    }
#undef vmticks
#undef vmcountfrom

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
