#include "RPNStackEval.h"

#include "ErrBase.h"
#include "IntConv.h"
#include "OutNames.h"
#include "StackGuard.h"

#include <cmath>
#include <utility>

namespace Vexmar {

namespace {

// Line of the internal error for a token list whose construct lacks a marker
// (lists that did not come from the parser, e.g. from a state file).
constexpr int32_t MISSING_MARKER_LINE = 700;

[[noreturn]] void missingMarker() { throw ErrInternal(MISSING_MARKER_LINE, "RPNStackEval"); }

// A condition or short-circuit operand: false only when it equals 0; NaN counts as true.
bool isTrue(const DataObject& v) { return double(v) != 0; }

DataObject message(const char* text) { return DataObject(text, DataObject::MESSAGE); }

uint32_t stopLevel(const Token& t) { return static_cast<uint32_t>(t.level); }

// Moves it forward, past its current token, to the next END_LEVEL (or, with orSemicolon,
// ";") of the given level, without evaluating anything.
void skipTo(RPNStack_t::iterator& it, RPNStack_t::iterator end, int32_t level, bool orSemicolon)
{
    for (;;) {
        if (++it == end)
            missingMarker();
        if (it->level == level && (it->id == END_LEVEL || (orSemicolon && it->id == ';')))
            return;
    }
}

// Copies the tokens after it, up to and including the END_LEVEL of the level, into out.
void copyThroughEndLevel(RPNStack_t::iterator& it, RPNStack_t::iterator end, int32_t level, RPNStack_t& out)
{
    for (;;) {
        if (++it == end)
            missingMarker();
        out.push_back(*it);
        if (it->id == END_LEVEL && it->level == level)
            return;
    }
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
    scopes.clear();
    scopes.push_back(&globalLabels);
    userFunctions.clear();
    DataObject::format_number = DataObject::STD_FORMAT;
}

int CRPNStackEval::SetRecursionLimit(int limit)
{
    const int previous = recursion_limit;
    recursion_limit = limit;
    return previous;
}

DataObject* CRPNStackEval::findLabel(const Token& t)
{
    if (t.flags & Token::GLOBAL_SCOPE) {
        const auto found = globalLabels.find(t.text);
        return found == globalLabels.end() ? nullptr : &found->second;
    }
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        const auto found = (*scope)->find(t.text);
        if (found != (*scope)->end())
            return &found->second;
    }
    return nullptr;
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
}

// IDENT, PREINC, PREDEC, POSTINC, POSTDEC
void CRPNStackEval::access(const Token& t)
{
    DataObject* label = findLabel(t);
    if (!label)
        throw ErrUndefSym(t);
    if (t.id == IDENT) {
        const DataObject* base = label;
        stack.push((t.flags & Token::INDEXED) ? *stepInto(stack, base, t.count) : *base);
        return;
    }
    DataObject& target = (t.flags & Token::INDEXED) ? *getIndexedDob(label, t.count) : *label;
    switch (t.id) {
    case PREINC: target.number = double(target) + 1; break;
    case PREDEC: target.number = double(target) - 1; break;
    case POSTINC:
    case POSTDEC: {
        const double old = double(target);
        stack.push(old);
        target.number = t.id == POSTINC ? old + 1 : old - 1;
        return;
    }
    }
    stack.push(target);
}

// ASSIGN: the indices (if any), then the right-hand value lie on the stack.
void CRPNStackEval::assign(const Token& t)
{
    DataObject* target;
    DataObject v;
    if (t.flags & Token::INDEXED) {
        DataObject* label = findLabel(t);
        if (!label)
            throw ErrUndefSym(t);
        v = stack.pop();
        target = getIndexedDob(label, t.count);
    } else {
        v = stack.pop();
        LabelMap& scope = (t.flags & Token::GLOBAL_SCOPE) ? globalLabels : *scopes.back();
        target = &scope[t.text];
    }
    switch (t.op) {
    case 0: *target = std::move(v); break;
    case '+': addTo(*target, std::move(v)); break;
    default: {
        const double a = double(*target);
        target->number = combine(t, t.op, a, double(v));
    }
    }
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

void CRPNStackEval::cast(const Token& t)
{
    DataObject& a = stack.top();
    if (t.id == CAST_STRING) {
        a = DataObject(a.formattedString(0), DataObject::STRING);
        return;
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

DataObject CRPNStackEval::eval(RPNStack_t& program, uint32_t stop, RPNStack_t::iterator* position)
{
    if (++rec_depth > recursion_limit || nativeStackLow()) {
        --rec_depth;
        throw ErrMathInternal("recursion", msg::RECURSION);
    }
    DataObject result;
    RPNStack_t::iterator it = position ? *position : program.begin();
    const RPNStack_t::iterator end = program.end();
    const Token* current = nullptr;
    bool inHost = false; // the host's processEvents lies outside this call's error handling
    try {
        for (; it != end; ++it) {
            if (callback && ++loopCtr % CALLBACK_INTERVAL == 0) {
                inHost = true;
                callback->processEvents();
                inHost = false;
            }
            Token& t = *it;
            current = &t;
            if (breakRequested) {
                breakRequested = false;
                throw ErrBreakSig();
            }
            switch (t.id) {
            case VALUE: stack.push(t.value); break;
            case IDENT:
            case PREINC:
            case PREDEC:
            case POSTINC:
            case POSTDEC: access(t); break;
            case ASSIGN: assign(t); break;
            case '+':
            case '-':
            case '*':
            case '/':
            case '%':
            case '&':
            case '|':
            case '^':
            case '<':
            case '>':
            case SHL:
            case SHR:
            case POW:
            case LE:
            case GE:
            case EQ:
            case NE: binaryOperator(t); break;
            case NEG: {
                DataObject& a = stack.top();
                a.number = -double(a);
                break;
            }
            case '!': {
                DataObject& a = stack.top();
                a.number = double(a) == 0 ? 1 : 0;
                break;
            }
            case '~': {
                DataObject& a = stack.top();
                a.number = static_cast<uint32_t>(~pattern32(double(a)));
                break;
            }
            case CAST_U8:
            case CAST_U16:
            case CAST_U32:
            case CAST_S8:
            case CAST_S16:
            case CAST_S32:
            case CAST_STRING: cast(t); break;
            case '}': {
                DataObject list(DataObject::LIST);
                stack.popInto(*list.getPtrListValue(), t.count > 0 ? static_cast<size_t>(t.count) : 0);
                stack.push(std::move(list));
                break;
            }
            case ']': index(t); break;
            case ',': stack.drop(1); break;
            case ';':
            case END:
            case END_LEVEL:
                result = stack.pop();
                if (static_cast<uint32_t>(t.level) == stop) {
                    if (position)
                        *position = it;
                    --rec_depth;
                    return result;
                }
                break;
            case FUNCCALL: func(t); break;
            case '@': eval_purefn(t); break;
            case OR:
            case AND: shortCircuit(program, it); break;
            case IF: ifStatement(program, it); break;
            case WHILE: whileStatement(program, it); break;
            case DO: doStatement(program, it); break;
            case FOR: forStatement(program, it); break;
            case FUNCDEF: defineFunction(program, it); break;
            case '\'': quote(program, it); break;
            default: throw ErrInternal(610, "RPNStackEval");
            }
        }
    } catch (const ErrMathInternal& e) {
        if (inHost)
            throw;
        rec_depth = 0;
        stack.clear();
        throw ErrMath(*current, e.message);
    } catch (...) {
        if (!inHost) {
            rec_depth = 0;
            stack.clear();
        }
        throw;
    }

    // A part of a construct always ends at its marker; a list without one is not the parser's.
    if (position)
        missingMarker();
    if (--rec_depth > 0)
        return result;
    if (!stack.empty()) {
        stack.clear();
        throw ErrInternal(634, "RPNStackEval");
    }
    storeResult(result);
    return result;
}

// a OR(n) b END_LEVEL(n), and the same with AND
void CRPNStackEval::shortCircuit(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& t = *it;
    const bool left = isTrue(stack.pop());
    if (left == (t.id == OR)) {
        skipTo(it, program.end(), t.level, false);
        stack.push(left ? 1.0 : 0.0);
        return;
    }
    ++it;
    stack.push(isTrue(eval(program, stopLevel(t), &it)) ? 1.0 : 0.0);
}

// IF(n) c ;(n) t [;(n) e] END_LEVEL(n)
void CRPNStackEval::ifStatement(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& t = *it;
    const auto end = program.end();
    ++it;
    if (isTrue(eval(program, stopLevel(t), &it))) {
        ++it;
        DataObject value = eval(program, stopLevel(t), &it);
        if (it->id != END_LEVEL)
            skipTo(it, end, t.level, false);
        stack.push(std::move(value));
        return;
    }
    skipTo(it, end, t.level, true);
    if (it->id == ';') {
        if (t.count == 3) {
            ++it;
            stack.push(eval(program, stopLevel(t), &it));
            if (it->id != END_LEVEL)
                skipTo(it, end, t.level, false);
            return;
        }
        skipTo(it, end, t.level, false);
    }
    stack.push(message("if evaluated"));
}

// WHILE(n) c ;(n) b END_LEVEL(n)
void CRPNStackEval::whileStatement(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& t = *it;
    const auto condition = std::next(it);
    DataObject value = message("while finished");
    for (;;) {
        it = condition;
        if (!isTrue(eval(program, stopLevel(t), &it)))
            break;
        ++it;
        value = DataObject(); // the previous pass's value: see forStatement
        value = eval(program, stopLevel(t), &it);
    }
    skipTo(it, program.end(), t.level, false);
    stack.push(std::move(value));
}

// DO(n) b ;(n) c END_LEVEL(n)
void CRPNStackEval::doStatement(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& t = *it;
    const auto body = std::next(it);
    DataObject value;
    do {
        it = body;
        value = DataObject(); // the previous pass's value: see forStatement
        value = eval(program, stopLevel(t), &it);
        ++it;
    } while (isTrue(eval(program, stopLevel(t), &it)));
    stack.push(std::move(value));
}

// FOR(n) init ;(n) c ;(n) step ;(n) body END_LEVEL(n); runs init, then c, body, step, c, ...
void CRPNStackEval::forStatement(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& t = *it;
    const auto end = program.end();
    RPNStack_t::iterator marks[4] = {it, it, it, it};
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            marks[i] = marks[i - 1];
        skipTo(marks[i], end, t.level, i < 3);
        if ((marks[i]->id == ';') != (i < 3))
            missingMarker();
    }
    DataObject value = message("for finished");
    RPNStack_t::iterator part = std::next(it);
    eval(program, stopLevel(t), &part);
    for (;;) {
        part = std::next(marks[0]);
        if (!isTrue(eval(program, stopLevel(t), &part)))
            break;
        part = std::next(marks[2]);
        // The previous pass's value goes before the body runs again: held on, it would share
        // what the body changes (l += {i}) and force a copy in every pass.
        value = DataObject();
        value = eval(program, stopLevel(t), &part);
        part = std::next(marks[1]);
        eval(program, stopLevel(t), &part);
    }
    it = marks[3];
    stack.push(std::move(value));
}

// FUNCDEF(n, k) p1 .. pk "=" body END_LEVEL(n)
void CRPNStackEval::defineFunction(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const Token& def = *it;
    const auto end = program.end();
    auto f = std::make_shared<FuncObject>();
    f->name = def.text;
    for (int32_t k = 0; k < def.count; ++k) {
        if (++it == end || it->id != IDENT)
            throw ErrWrongDef(def);
        f->params.push_back(it->text);
    }
    if (++it == end || it->id != '=')
        throw ErrWrongDef(def);
    copyThroughEndLevel(it, end, def.level, f->body);
    userFunctions[def.text + "@" + std::to_string(def.count)] = std::move(f);
    stack.push(message("function defined"));
}

// '(n) body END_LEVEL(n) '
void CRPNStackEval::quote(RPNStack_t& program, RPNStack_t::iterator& it)
{
    const int32_t level = it->level;
    DataObject f(DataObject::PUREFUNC);
    copyThroughEndLevel(it, program.end(), level, *f.getPtrPureFuncValue());
    if (++it == program.end())
        missingMarker();
    stack.push(std::move(f));
}

} // namespace Vexmar
