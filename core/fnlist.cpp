// The built-in function table and the dispatcher that calls a row by its signature class.

#include "fnlist.h"

#include "RPNStackEval.h"
#include "ErrBase.h"
#include "IntConv.h"
#include "commands.h"
#include "math1.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <tuple>
#include <utility>

namespace Vexmar {

namespace {

using AnyFn = fn_list_item_t::AnyFn;

// Stores any function pointer as AnyFn; calling it is valid only after a cast back to its exact
// original type, which invokeRow picks from the row's code and invokeInPlace from its argument
// count.
template <class F> AnyFn erase(F* f) { return reinterpret_cast<AnyFn>(f); }

// The unary plus turns the captureless lambda into a plain function pointer that erase can take;
// #name gives the row its text name, and 0x101 marks one double in and one double out.
#define VEXMAR_MATH1(name, expr) {#name, 0x101, erase(+[](double x) -> double { return expr; })}
// The same for two doubles, named x0 and x1 inside expr, under code 0x102.
#define VEXMAR_MATH2(name, expr) {#name, 0x102, erase(+[](double x0, double x1) -> double { return expr; })}

// Unsorted, in this order; no two rows share name and argument count.
const fn_list_item_t mylist[] = {
    {"Back", 0xF0701, erase(cmd::Back)},
    {"Beep", 0x102, erase(cmd::Beep)},
    {"ClearAll", 0xF0400, erase(cmd::ClearAll)},
    {"Erase", 0xF0702, erase(cmd::Erase1), erase(cmd::inPlace::Erase1)},
    {"Erase", 0xF0703, erase(cmd::Erase2), erase(cmd::inPlace::Erase2)},
    {"Error", 0xF0101, erase(cmd::Error)},
    {"Eval", 0xF0401, erase(cmd::Eval)},
    {"Exec", 0xF0101, erase(cmd::Exec1)},
    {"Exec", 0xF0102, erase(cmd::Exec2)},
    {"Fold", 0xF0203, erase(cmd::Fold)},
    {"FoldList", 0xF0203, erase(cmd::FoldList)},
    {"ForEach", 0xF0202, erase(cmd::ForEach1)},
    {"ForEach", 0xF0203, erase(cmd::ForEach2)},
    {"Front", 0xF0701, erase(cmd::Front)},
    {"FullForm", 0xF0701, erase(cmd::FullForm)},
    {"GetTicks", 0x100, erase(cmd::GetTicks)},
    {"Insert", 0xF0703, erase(cmd::Insert), erase(cmd::inPlace::Insert)},
    {"LinePos", 0xF0702, erase(cmd::LinePos)},
    {"Load", 0xF0301, erase(cmd::Load)},
    {"Print", 0xF0201, erase(cmd::Print)},
    {"PrintLn", 0xF0500, erase(cmd::PrintLn0)},
    {"PrintLn", 0xF0201, erase(cmd::PrintLn1)},
    {"PopBack", 0xF0701, erase(cmd::PopBack), erase(cmd::inPlace::PopBack)},
    {"PopFront", 0xF0701, erase(cmd::PopFront), erase(cmd::inPlace::PopFront)},
    {"PushBack", 0xF0702, erase(cmd::PushBack), erase(cmd::inPlace::PushBack)},
    {"PushFront", 0xF0702, erase(cmd::PushFront), erase(cmd::inPlace::PushFront)},
    {"ReadBinData", 0xF0701, erase(cmd::ReadBinData0)},
    {"ReadBinData", 0xF0703, erase(cmd::ReadBinData1)},
    {"ReadData", 0xF0701, erase(cmd::ReadData)},
    {"Replace", 0xF0703, erase(cmd::Replace), erase(cmd::inPlace::Replace)},
    {"SetBinFormat", 0xF0800, erase(cmd::SetBinFormat)},
    {"SetNumFormat", 0xF0801, erase(cmd::SetNumFormat)},
    {"SetHexFormat", 0xF0800, erase(cmd::SetHexFormat)},
    {"SetRecursionLimit", 0x201, erase(cmd::SetRecursionLimit)},
    {"SetSciFormat", 0xF0800, erase(cmd::SetSciFormat)},
    {"SetStdFormat", 0xF0800, erase(cmd::SetStdFormat)},
    {"Size", 0xF0601, erase(cmd::Size)},
    {"Sprintf", 0xF0902, erase(cmd::Sprintf)},
    {"Sub", 0xF0702, erase(cmd::Sub1)},
    {"Sub", 0xF0703, erase(cmd::Sub2)},
    {"Table", 0xF0202, erase(cmd::Table1)},
    {"Table", 0xF0203, erase(cmd::Table2)},
    {"Table", 0xF0204, erase(cmd::Table3)},
    {"Type", 0xF0601, erase(cmd::Type)},
    {"Version", 0xF0400, erase(cmd::Version)},
    {"WriteBinData", 0xF0702, erase(cmd::WriteBinData)},
    {"WriteData", 0xF0702, erase(cmd::WriteData)},
    VEXMAR_MATH1(abs, std::fabs(x)),
    VEXMAR_MATH1(acos, std::acos(x)),
    VEXMAR_MATH1(asin, std::asin(x)),
    VEXMAR_MATH1(atan, std::atan(x)),
    VEXMAR_MATH1(ceil, std::ceil(x)),
    VEXMAR_MATH1(cos, std::cos(x)),
    VEXMAR_MATH1(cosh, std::cosh(x)),
    VEXMAR_MATH1(exp, std::exp(x)),
    VEXMAR_MATH1(floor, std::floor(x)),
    {"fmod", 0x102, erase(math::fmod)},
    {"fp", 0x101, erase(math::fp)},
    {"ip", 0x101, erase(math::ip)},
    {"ld", 0x101, erase(math::ld)},
    VEXMAR_MATH1(ln, std::log(x)),
    VEXMAR_MATH1(log, std::log10(x)),
    {"max", 0x102, erase(math::max)},
    {"min", 0x102, erase(math::min)},
    VEXMAR_MATH2(pow, std::pow(x0, x1)),
    {"rand", 0x100, erase(math::rand)},
    {"sign", 0x101, erase(math::sign)},
    VEXMAR_MATH1(sin, std::sin(x)),
    VEXMAR_MATH1(sinh, std::sinh(x)),
    VEXMAR_MATH1(sqrt, std::sqrt(x)),
    {"srand", 0x100, erase(math::srand)},
    VEXMAR_MATH1(tan, std::tan(x)),
    VEXMAR_MATH1(tanh, std::tanh(x)),
};

#undef VEXMAR_MATH1
#undef VEXMAR_MATH2

// How each parameter type of an implementation is taken from the value stack.
template <class T> struct Arg;
// Held is what the tuple stores until the call: a value, so a reference parameter binds to an
// object that lives until the function returns.
template <> struct Arg<double> {
    using Held = double;
    static double pop(CDataStack& s) { return double(s.pop()); }
};
// Taken through trunc32 of the value's double, for the rows with integer parameters.
template <> struct Arg<int> {
    using Held = int;
    static int pop(CDataStack& s) { return trunc32(double(s.pop())); }
};
// Any value is accepted and turned into text with formattedString(0), not only a string.
template <> struct Arg<std::string> {
    using Held = std::string;
    static std::string pop(CDataStack& s) { return s.pop().formattedString(0); }
};
template <> struct Arg<const cmd::TextArg&> {
    using Held = cmd::TextArg;
    static cmd::TextArg pop(CDataStack& s) { return {s.pop()}; }
};
template <> struct Arg<const DataObject&> {
    using Held = DataObject;
    static DataObject pop(CDataStack& s) { return s.pop(); }
};

void pushResult(CDataStack& s, double r) { s.push(r); }
void pushResult(CDataStack& s, DataObject&& r) { s.push(std::move(r)); }
// A string result goes on the stack as a STRING value.
void pushResult(CDataStack& s, std::string&& r) { s.push(DataObject(std::move(r), DataObject::STRING)); }

// Pops the arguments last first, converting each right after its pop, calls the row's
// function (with the evaluator first when WithEv) and pushes its result.
template <bool WithEv, class R, class... A, size_t... I>
bool invoke(CRPNStackEval& ev, AnyFn fn, std::index_sequence<I...>)
{
    constexpr size_t N = sizeof...(A);
    using Types = std::tuple<A...>;
    std::tuple<typename Arg<A>::Held...> held;
    ((std::get<N - 1 - I>(held) = Arg<std::tuple_element_t<N - 1 - I, Types>>::pop(ev.stack)), ...);
    // The cast to R(*)(A...) must match the function's real type exactly; the code that chose R
    // and A is the only thing that ties them together.
    if constexpr (WithEv)
        pushResult(ev.stack, reinterpret_cast<R (*)(CRPNStackEval*, A...)>(fn)(&ev, std::move(std::get<I>(held))...));
    else
        pushResult(ev.stack, reinterpret_cast<R (*)(A...)>(fn)(std::move(std::get<I>(held))...));
    return true;
}

// plain calls without the evaluator; withEv passes &ev ahead of the popped arguments.
template <class R, class... A> bool plain(CRPNStackEval& ev, AnyFn fn)
{
    return invoke<false, R, A...>(ev, fn, std::index_sequence_for<A...>{});
}

template <class R, class... A> bool withEv(CRPNStackEval& ev, AnyFn fn)
{
    return invoke<true, R, A...>(ev, fn, std::index_sequence_for<A...>{});
}

using D = const DataObject&;
using S = std::string;
using T = const cmd::TextArg&;

// The argument names of a row's text form, by code.
const char* argumentNames(uint32_t code)
{
    // A code with no case gives an empty list; the codes whose rows take no arguments, such as
    // 0x100 and 0xF0800, fall there, so they print as "name()".
    switch (code) {
    case 0x101:
    case 0x201: return "x";
    case 0x102:
    case 0x202:
    case 0x302:
    case 0x402: return "x0, x1";
    case 0x103:
    case 0x203: return "x0, x1, x2";
    case 0x104:
    case 0x204: return "x0, x1, x2, x3";
    case 0xF0101:
    case 0xF0301:
    case 0xF0401:
    case 0xF0801: return "str";
    case 0xF0102: return "str0, str1";
    case 0xF0201:
    case 0xF0601:
    case 0xF0701: return "arg";
    case 0xF0202:
    case 0xF0702: return "arg0, arg1";
    case 0xF0203:
    case 0xF0703: return "arg0, arg1, arg2";
    case 0xF0204: return "arg0, arg1, arg2, arg3";
    case 0xF0902: return "str, arg";
    }
    return "";
}

} // namespace

// The count comes from the array's size, so a row added to mylist needs no other change here.
const fn_list_t fn_list = {mylist, sizeof mylist / sizeof mylist[0]};

// args[0] is the value changed in place and the rest are only read; the count picks the cast.
// Every row in mylist with an inPlace function takes one to three DataObject arguments, and any
// other count throws an internal error.
void invokeInPlace(const fn_list_item_t& row, DataObject* args)
{
    switch (row.argCount()) {
    case 1: reinterpret_cast<void (*)(DataObject&)>(row.inPlace)(args[0]); return;
    case 2: reinterpret_cast<void (*)(DataObject&, D)>(row.inPlace)(args[0], args[1]); return;
    case 3: reinterpret_cast<void (*)(DataObject&, D, D)>(row.inPlace)(args[0], args[1], args[2]); return;
    }
    throw ErrInternal(610, "fnlist");
}

// Maps the row's code to the parameter and result types its function was stored with; the lowest
// hex digit of each code is the argument count. Returns false only for a code with no case.
bool invokeRow(CRPNStackEval& ev, const fn_list_item_t& row)
{
    const AnyFn fn = row.fn;
    switch (row.code) {
    case 0x100: return plain<double>(ev, fn);
    case 0x101:
        // Numbers in place: the same result as popping, converting and pushing, without the copies.
        if (ev.stack.size() >= 1 && ev.stack.top().did == DataObject::NUMBER) {
            // Reached only when the top is already a number; any other value goes through plain
            // and Arg<double>.
            DataObject& x = ev.stack.top();
            x.number = reinterpret_cast<double (*)(double)>(fn)(x.number);
            return true;
        }
        return plain<double, double>(ev, fn);
    case 0x102:
        // When numberPair gives a pointer, x is passed as the first argument and x[1] as the
        // second; the result lands in x and dropPlain follows, so two entries become one result as
        // on the general path.
        if (DataObject* x = ev.stack.numberPair()) {
            x->number = reinterpret_cast<double (*)(double, double)>(fn)(x->number, x[1].number);
            ev.stack.dropPlain();
            return true;
        }
        return plain<double, double, double>(ev, fn);
    case 0x103: return plain<double, double, double, double>(ev, fn);
    case 0x104: return plain<double, double, double, double, double>(ev, fn);
    case 0x201: return plain<double, int>(ev, fn);
    case 0x202: return plain<double, int, int>(ev, fn);
    case 0x203: return plain<double, int, int, int>(ev, fn);
    case 0x204: return plain<double, int, int, int, int>(ev, fn);
    case 0x302: return plain<double, double, int>(ev, fn);
    case 0x402: return plain<double, int, double>(ev, fn);
    // T rows get the popped value wrapped as a cmd::TextArg; S rows get its formatted text.
    case 0xF0101: return plain<double, T>(ev, fn);
    case 0xF0102: return plain<double, S, S>(ev, fn);
    case 0xF0201: return withEv<DataObject, D>(ev, fn);
    case 0xF0202: return withEv<DataObject, D, D>(ev, fn);
    case 0xF0203: return withEv<DataObject, D, D, D>(ev, fn);
    case 0xF0204: return withEv<DataObject, D, D, D, D>(ev, fn);
    case 0xF0301: return withEv<double, T>(ev, fn);
    case 0xF0400: return withEv<DataObject>(ev, fn);
    case 0xF0401: return withEv<DataObject, T>(ev, fn);
    case 0xF0500: return withEv<double>(ev, fn);
    case 0xF0601:
        // A question about a value: the answer replaces it where it lies.
        if (!ev.stack.empty()) {
            DataObject& x = ev.stack.top();
            // The answer is computed while x is still intact, since fn reads it by reference;
            // assigning to x first would destroy what fn reads.
            const double answer = reinterpret_cast<double (*)(D)>(fn)(x);
            x = DataObject::makeNumber(answer);
            return true;
        }
        return plain<double, D>(ev, fn);
    case 0xF0701: return plain<DataObject, D>(ev, fn);
    case 0xF0702: return plain<DataObject, D, D>(ev, fn);
    case 0xF0703: return plain<DataObject, D, D, D>(ev, fn);
    // String results, as from SetBinFormat, are pushed as STRING values by pushResult.
    case 0xF0800: return plain<S>(ev, fn);
    case 0xF0801: return plain<S, S>(ev, fn);
    case 0xF0902: return plain<S, S, D>(ev, fn);
    }
    // An unknown code runs nothing and pushes nothing.
    return false;
}

// Builds the row's text form through the operator below: Table at 0xF0203 gives "Table(arg0, arg1,
// arg2)".
std::string fnListItemToString(const fn_list_item_t& item)
{
    std::ostringstream out;
    out << item;
    return out.str();
}

} // namespace Vexmar

// Defined outside Vexmar, so it reaches argumentNames by its qualified name: fmod, at 0x102,
// prints as "fmod(x0, x1)".
std::ostream& operator<<(std::ostream& out, const fn_list_item_t& item)
{
    return out << item.name << '(' << Vexmar::argumentNames(item.code) << ')';
}
