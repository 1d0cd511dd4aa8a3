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
    // The slots end right after the first: compared as addresses, which costs no division.
    const auto slotsEnd = reinterpret_cast<uintptr_t>(std::to_address(localSlots.end()));
    const auto firstEnd = reinterpret_cast<uintptr_t>(localSlots.data()) + (frame.firstSlot + size_t(1)) * sizeof(LocalSlot);
    if (slotsEnd == firstEnd && scopes.size() == frame.scopesBefore + 1) {
        // The one label of a call of one argument.
        unbindLast();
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
                i.handler = handlers[2 * static_cast<size_t>(i.op) + i.tick];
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
        } else {                                                           \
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
        vmcase(IMMEDIATE)
        {
            // The operator after it, on a number on top; a zero divisor takes the general path.
            const uint32_t covered = in[1].tick;
            if (!stack.empty() && stack.top().did == DataObject::NUMBER && vmcovers(covered)) {
                double& x = stack.top().number;
                const double y = in->tok->value.number;
                switch (in[1].op) {
                case Op::ADD:
                case Op::SUB:
                case Op::MUL: x = arithmetic(in[1].op, x, y); break;
                case Op::DIV:
                    if (y == 0)
                        goto op_PUSH;
                    x /= y;
                    break;
                case Op::REMAINDER: {
                    const int32_t divisor = trunc32(y);
                    if (divisor == 0)
                        goto op_PUSH;
                    x = remainderOf(trunc32(x), divisor);
                    break;
                }
                default: x = comparison(in[1].op, x, y); break;
                }
                untilTurn -= covered;
                vmjump(in + 2);
            }
            goto op_PUSH;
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
            access(*in);
            vmbreak;
        }
        vmcase(ASSIGN)
        {
            assign(*in);
            vmbreak;
        }
        vmcase(ELEMENT)
        {
            const DataObject* label = visibleLabel(*static_cast<Symbol*>(in->p));
            if (label && label->did == DataObject::LIST && !stack.empty() && stack.top().did == DataObject::NUMBER) {
                const DataObject::List& list = *label->getPtrListValue();
                DataObject& index = stack.top();
                const uint32_t i = pattern32(index.number);
                if (i < list.size()) {
                    if (!in->flag)
                        stack.dropPlain();
                    else if (list[i].did == DataObject::NUMBER)
                        index.number = list[i].number;
                    else
                        index = list[i];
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
            } else if (in->flag == CALL_BUILTIN) {
                vmoutside(invokeRow(*this, *static_cast<const fn_list_item_t*>(in->p)));
                vmbreak;
            } else {
                in->a = 0;
                vmoutside(f = call(*in)); // a built-in has run already
                if (!f)
                    vmbreak;
                // Compiled, and of one parameter: later calls may go straight in.
                in->a = codeOf(*f).params.size() == 1;
            }
            // A user function: its scope and parameters first, then its body one level deeper.
            // A failure before the body runs is not the call's own: it comes before the frame.
            Code& body = codeOf(*f);
            const size_t params = body.params.size();
            if (callFrames.size() == callFrames.capacity())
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
            if (callFrames.size() == callFrames.capacity())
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
                const bool holds = comparison(in[3].op, x->number, y->number);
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
                const bool holds = comparison(in[3].op, x->number, in[2].tok->value.number);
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
            if (isTrue(stack.pop()) == static_cast<bool>(in->flag))
                vmjump(in->target);
            vmbreak;
        }
        vmcase(SHORT)
        {
            const bool first = isTrue(stack.pop());
            if (first == (in->tok->id == OR)) {
                stack.push(first ? 1.0 : 0.0);
                vmjump(in->target);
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
