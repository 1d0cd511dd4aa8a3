// Table, ForEach, Fold and FoldList: the wrappers that check the arguments and the
// evaluator members that run the body once per element in a scope of their own.

#include "ErrBase.h"
#include "RPNStackEval.h"
#include "commands.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace Vexmar {

namespace {

const DataObject& bodyOf(const DataObject& f, const char* command, const char* message)
{
    if (f.did != DataObject::PUREFUNC)
        throw ErrMathInternal(command, message);
    return f;
}

const DataObject::List* elementsOf(const DataObject& list, const char* command, const char* message)
{
    if (list.did != DataObject::LIST)
        throw ErrMathInternal(command, message);
    return list.getPtrListValue();
}

// Runs the passes of one command in one scope for the whole call; an error of the
// language leaves wrapped in the command's context, anything else passes unchanged.
// The passes receive the scope, whose label slots stay valid for the whole call, also
// across a clear-all (which only puts them out of the body's reach).
template <class Passes>
DataObject iterate(CRPNStackEval& ev, const char* context, Passes&& passes)
{
    CRPNStackEval::LocalScope scope(ev);
    try {
        return passes(scope);
    } catch (ErrBase& e) {
        throw ErrInDefFunc(context, e.GetErrorMessage());
    }
}

// Room for the expected passes up front, so the result grows in linear time and takes no
// more memory than it needs. Past 2^26 elements (1.5 GB), or where the system grants less,
// the list grows as it goes, as a huge or endless range must, until a break ends it.
void reserveExpected(DataObject::List& out, long double passes)
{
    constexpr long double MAX_RESERVED = 1 << 26;
    if (!(passes >= 1)) // NaN: no pass runs
        return;
    try {
        reserveFilled(out, static_cast<size_t>(passes < MAX_RESERVED ? passes : MAX_RESERVED));
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

// ---- wrappers ----

DataObject cmd::Table1(CRPNStackEval* ev, const DataObject& n, const DataObject& f)
{
    const DataObject& body = bodyOf(f, "Table", "TYPE MISMATCH arg2");
    const double count = static_cast<double>(n);
    if (count == 0)
        return DataObject(DataObject::LIST);
    // Counts from 1 (or -1) toward n; NaN takes the upward start and runs no pass.
    return ev->Table(count < 0 ? -1.0 : 1.0, count, 1.0, body);
}

DataObject cmd::Table2(CRPNStackEval* ev, const DataObject& from, const DataObject& to, const DataObject& f)
{
    const DataObject& body = bodyOf(f, "Table", "TYPE MISMATCH arg3");
    const double last = static_cast<double>(to);
    const double first = static_cast<double>(from);
    return ev->Table(first, last, 1.0, body);
}

DataObject cmd::Table3(CRPNStackEval* ev, const DataObject& from, const DataObject& to, const DataObject& step,
                       const DataObject& f)
{
    const DataObject& body = bodyOf(f, "Table", "TYPE MISMATCH arg4");
    const double increment = static_cast<double>(step);
    const double last = static_cast<double>(to);
    const double first = static_cast<double>(from);
    return ev->Table(first, last, increment, body);
}

DataObject cmd::ForEach1(CRPNStackEval* ev, const DataObject& list, const DataObject& f)
{
    const DataObject::List* elements = elementsOf(list, "ForEach", "TYPE MISMATCH arg1");
    return ev->ForEach1(elements, bodyOf(f, "ForEach", "TYPE MISMATCH arg2"));
}

DataObject cmd::ForEach2(CRPNStackEval* ev, const DataObject& list1, const DataObject& list2, const DataObject& f)
{
    const DataObject::List* first = elementsOf(list1, "ForEach", "TYPE MISMATCH arg1");
    const DataObject::List* second = elementsOf(list2, "ForEach", "TYPE MISMATCH arg2");
    const DataObject& body = bodyOf(f, "ForEach", "TYPE MISMATCH arg3");
    if (first->size() != second->size())
        throw ErrMathInternal("ForEach", msg::SIZE_MISMATCH);
    return ev->ForEach2(first, second, body);
}

DataObject cmd::Fold(CRPNStackEval* ev, const DataObject& list, const DataObject& init, const DataObject& f)
{
    const DataObject::List* elements = elementsOf(list, "Fold", "TYPE MISMATCH arg1");
    return ev->Fold(elements, init, bodyOf(f, "Fold", "TYPE MISMATCH arg3"));
}

DataObject cmd::FoldList(CRPNStackEval* ev, const DataObject& list, const DataObject& init, const DataObject& f)
{
    const DataObject::List* elements = elementsOf(list, "FoldList", "TYPE MISMATCH arg1");
    return ev->FoldList(elements, init, bodyOf(f, "FoldList", "TYPE MISMATCH arg3"));
}

// ---- evaluator members ----

std::array<uint32_t, 3> CRPNStackEval::pairLabels(LocalScope& scope)
{
    return {scope.label(symbols.hash(1)), scope.label(symbols.hash(0)), scope.label(symbols.hash(2))};
}

DataObject CRPNStackEval::Table(double from, double to, double step, const DataObject& body)
{
    Code& code = codeOf(body);
    return iterate(*this, "Table", [&](LocalScope& scope) {
        const uint32_t x = scope.label(symbols.hash(0));
        DataObject result(DataObject::LIST);
        DataObject::List& out = *result.getPtrListValue();
        // Each x comes from the pass counter in extended precision, so no rounding error
        // builds up over the passes; the sign of step is never used.
        const long double first = from;
        const long double last = to;
        const long double stride = std::fabs(static_cast<long double>(step));
        const bool upward = to >= from;
        reserveExpected(out, std::fabs(last - first) / stride + 1);
        for (uint64_t c = 0;; ++c) {
            const long double offset = static_cast<long double>(c) * stride;
            const long double value = upward ? first + offset : first - offset;
            if (!(upward ? last >= value : value >= last))
                break;
            scope[x] = DataObject::makeNumber(static_cast<double>(value));
            out.push_back(run(code, nullptr));
        }
        return result;
    });
}

DataObject CRPNStackEval::ForEach1(const DataObject::List* list, const DataObject& body)
{
    Code& code = codeOf(body);
    return iterate(*this, "ForEach", [&](LocalScope& scope) {
        const uint32_t x = scope.label(symbols.hash(0));
        DataObject result(DataObject::LIST);
        DataObject::List& out = *result.getPtrListValue();
        const size_t n = list->size();
        reserveFilled(out, n);
        for (size_t i = 0; i < n; ++i) {
            scope[x] = (*list)[i];
            out.push_back(run(code, nullptr));
        }
        return result;
    });
}

DataObject CRPNStackEval::ForEach2(const DataObject::List* list1, const DataObject::List* list2,
                                   const DataObject& body)
{
    Code& code = codeOf(body);
    return iterate(*this, "ForEach", [&](LocalScope& scope) {
        const auto [x1, x, x2] = pairLabels(scope);
        DataObject result(DataObject::LIST);
        DataObject::List& out = *result.getPtrListValue();
        const size_t n = list1->size();
        reserveFilled(out, n);
        for (size_t i = 0; i < n; ++i) {
            scope[x1] = (*list1)[i];
            scope[x] = (*list1)[i];
            scope[x2] = (*list2)[i];
            out.push_back(run(code, nullptr));
        }
        return result;
    });
}

DataObject CRPNStackEval::Fold(const DataObject::List* list, const DataObject& init, const DataObject& body)
{
    Code& code = codeOf(body);
    return iterate(*this, "Fold", [&](LocalScope& scope) {
        const auto [x1, x, x2] = pairLabels(scope);
        DataObject accumulator(init);
        const size_t n = list->size();
        for (size_t i = 0; i < n; ++i) {
            scope[x1] = accumulator;
            scope[x] = std::move(accumulator); // replaced by the body's value below
            scope[x2] = (*list)[i];
            accumulator = run(code, nullptr);
        }
        return accumulator;
    });
}

DataObject CRPNStackEval::FoldList(const DataObject::List* list, const DataObject& init, const DataObject& body)
{
    Code& code = codeOf(body);
    return iterate(*this, "FoldList", [&](LocalScope& scope) {
        const auto [x1, x, x2] = pairLabels(scope);
        DataObject result(DataObject::LIST);
        DataObject::List& out = *result.getPtrListValue();
        const size_t n = list->size();
        reserveFilled(out, n + 1);
        out.push_back(init);
        for (size_t i = 0; i < n; ++i) {
            scope[x1] = out.back();
            scope[x] = out.back();
            scope[x2] = (*list)[i];
            out.push_back(run(code, nullptr));
        }
        return result;
    });
}

} // namespace Vexmar
