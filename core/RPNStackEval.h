#pragma once
// The evaluator: labels, user functions, the value stack and the loop that runs token lists.

#include "Callback.h"
#include "Code.h"
#include "DataObject.h"
#include "DataStack.h"
#include "FuncObject.h"
#include "RawStack.h"
#include "Symbols.h"
#include "Token.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct fn_list_t;
struct fn_list_item_t;

namespace Vexmar {

// Byte-wise order of names, bytes read unsigned. Inline, since label lookup is on the hot path
// and names are short.
struct NameOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }
};

using LabelMap = std::map<std::string, DataObject, NameOrder>;
// Key: name, "@", parameter count. A running call keeps its function alive, so a
// redefinition or a clear-all during the call leaves the running body alone.
using FunctionMap = std::map<std::string, std::shared_ptr<FuncObject>, NameOrder>;

// The key of the user function a call token names: its name, "@", its argument count.
std::string functionKey(const Token& t);

class CRPNStackEval {
public:
    static constexpr int CALLBACK_INTERVAL = 64;
    static constexpr uint32_t SERIALIZATION_MAGICPATTERN = 0xC0CAD05Eu;
    static constexpr uint32_t SERIALIZATION_VERSION = 1;
    // Stop level of a run over a whole list: no token's level equals it.
    static constexpr uint32_t STOP_NEVER = 0xFFFFFFFFu;

    static int recursion_limit;

    // A label scope: element 0 of the scope stack is the global table; each other one is the
    // scope of a call or an iteration, whose labels are the local slots from firstSlot on.
    struct Scope {
        uint32_t firstSlot;
    };

    Callback* callback;
    LabelMap globalLabels;
    FunctionMap userFunctions;
    CDataStack stack;
    std::vector<Scope> scopes;
    int outIndex;
    bool breakRequested;

    CRPNStackEval();
    virtual ~CRPNStackEval();
    CRPNStackEval(const CRPNStackEval&) = delete;
    CRPNStackEval& operator=(const CRPNStackEval&) = delete;

    void clearAll();
    static int SetRecursionLimit(int limit);
    // Nesting depth of running evaluations; 0 between inputs.
    static int recursionDepth() { return rec_depth; }

    // Pops count indices and returns the element of base they address.
    DataObject* getIndexedDob(DataObject* base, int count);

    // Compiles program and runs it (see compileRun for what stop and position select).
    DataObject eval(RPNStack_t& program, uint32_t stopLevel, RPNStack_t::iterator* position);

    bool func(Token& t);
    bool call_fn(Token& t, const fn_list_t& table);
    const fn_list_item_t* findRow(Token& t, const fn_list_t& table);
    bool call_userfn(Token& t);
    bool eval_purefn(Token& t);
    DataObject parseEval(const std::string& text);
    // parseEval of a value's text (flags 0), made only as far as the parser reads it: a parse
    // that fails early never makes the rest.
    DataObject parseEvalText(const DataObject& value);
    // True when the file cannot be opened.
    bool load(const char* path);

    // The iteration commands: body is the pure function run in every pass.
    DataObject Table(double from, double to, double step, const DataObject& body);
    DataObject ForEach1(const DataObject::List* list, const DataObject& body);
    DataObject ForEach2(const DataObject::List* list1, const DataObject::List* list2, const DataObject& body);
    DataObject Fold(const DataObject::List* list, const DataObject& init, const DataObject& body);
    DataObject FoldList(const DataObject::List* list, const DataObject& init, const DataObject& body);

    void trySerialize(std::ostream& out) const;
    bool tryDeserialize(std::istream& in);
    bool serialize(const std::string& fileName) const;
    bool deserialize(const std::string& fileName);

    // A label scope of a call or an iteration: pushed on construction; on destruction the
    // scope stack is cut back to its old length, never below (a clear-all may have cut it),
    // and the scope's labels go.
    class LocalScope {
    public:
        explicit LocalScope(CRPNStackEval& ev)
            : ev(ev), before(ev.scopes.size()), firstSlot(static_cast<uint32_t>(ev.localSlots.size()))
        {
            ev.scopes.push_back({firstSlot});
        }
        ~LocalScope() { ev.cutScope(before, firstSlot); }
        LocalScope(const LocalScope&) = delete;
        LocalScope& operator=(const LocalScope&) = delete;

        // The slot of this scope's label of that name, made EMPTY if absent; the scope must
        // be the innermost one. Slot numbers stay valid for the scope's whole life.
        uint32_t label(Symbol& name);
        DataObject& operator[](uint32_t slot) { return ev.localSlots[slot].value; }

    private:
        CRPNStackEval& ev;
        size_t before;
        uint32_t firstSlot;
    };

private:
    static int rec_depth;
    static uint32_t loopCtr;
    // Evaluators made so far: each one's number tells code compiled for it from code compiled
    // for another (which may have lived at the same address).
    static uint64_t evaluatorsMade;
    const uint64_t identity = ++evaluatorsMade;

    // Names of the compiled code and the local labels they are bound to. Each name points
    // at its innermost slot, so the slots grow only through growSlots, which moves those
    // pointers with them.
    SymbolTable symbols;
    RawStack<LocalSlot> localSlots;
    // A new label of that name, the last slot, in the innermost scope; it hides the name's
    // labels of outer scopes until unbindDownTo takes it away.
    template <class V> [[gnu::always_inline]] LocalSlot& bindLocal(Symbol& name, V&& value)
    {
        if (localSlots.size() == localSlots.capacity())
            growSlots();
        return bindInRoom(name, static_cast<V&&>(value));
    }
    // bindLocal where the slots have room already.
    template <class V> [[gnu::always_inline]] LocalSlot& bindInRoom(Symbol& name, V&& value)
    {
        LocalSlot* const slot = localSlots.end();
        localSlots.emplaceInRoom(&name, name.local, static_cast<V&&>(value));
        name.local = slot;
        return *slot;
    }
    void growSlots();
    // Caches of global labels and of the functions that calls found are valid for one
    // generation; a new one starts wherever the tables may have changed behind them.
    uint64_t globalGen = 1;
    uint64_t funcGen = 1;
    // Functions replaced or removed while a call of them runs, kept until the call ends.
    std::vector<std::shared_ptr<FuncObject>> retired;
    // Reused buffer for user-function keys, so a call builds no string.
    std::string keyScratch;

    // A user-function call that the dispatch loop runs itself: what the caller resumes with,
    // and what the call's end undoes. Made once nothing but the body can fail, so an error
    // of the language that reaches it is the body's: the call token before returnTo gives
    // its context. Two pointers and two counts: 24 bytes.
    struct CallFrame {
        CallFrame(FuncObject* function, Instr* returnTo, size_t scopesBefore, size_t firstSlot)
            : function(function), returnTo(returnTo), scopesBefore(static_cast<uint32_t>(scopesBefore)),
              firstSlot(static_cast<uint32_t>(firstSlot))
        {
        }
        FuncObject* function;
        Instr* returnTo;
        uint32_t scopesBefore;
        uint32_t firstSlot;
    };
    RawStack<CallFrame> callFrames;
    // The value a body's last marker popped, when the body goes on past it to the end of its
    // list (a stored list): by the number of frames when it was popped. A body that ends at
    // its last marker, as every parsed one does, leaves its value on the stack instead.
    std::vector<std::pair<size_t, DataObject>> bodyResults;
    // Calls that the dispatch loop runs itself use no native stack: this bounds their memory
    // in the place of the native stack guard.
    static constexpr size_t MAX_CALL_FRAMES = size_t(1) << 18;
    // Room for more frames, or the recursion error once there are MAX_CALL_FRAMES: a call
    // asks only when the frames fill their room, so the bound costs nothing per call.
    void reserveFrames();

    friend class RunningCall;
    // Removes the labels of a scope (its slots from firstSlot on) and, unless a clear-all has
    // cut it off already, the scope itself; the scope stack had `before` elements before it.
    void cutScope(size_t before, uint32_t firstSlot)
    {
        LocalSlot* const first = localSlots.data() + std::min<size_t>(firstSlot, localSlots.size());
        if (scopes.size() > before) {
            unbindDownTo(first);
            scopes.erase(scopes.begin() + static_cast<ptrdiff_t>(before), scopes.end());
        } else {
            localSlots.shrinkTo(static_cast<size_t>(first - localSlots.data()));
        }
    }
    // Removes the labels of the slots from first on. Labels are made in slot order: these are
    // the innermost of their names, and each name goes back to the label it hid.
    [[gnu::always_inline]] void unbindDownTo(LocalSlot* first)
    {
        LocalSlot* slot = localSlots.end();
        while (slot != first) {
            --slot;
            slot->name->local = slot->hidden;
            slot->~LocalSlot();
        }
        localSlots.endAt(first);
    }
    // A redefinition or a clear-all during a call retires the function instead of freeing
    // it; the call's end lets it go.
    void endCall(FuncObject& f)
    {
        if (--f.code.running == 0 && !retired.empty())
            releaseRetired(f);
    }
    void releaseRetired(FuncObject& f);
    [[gnu::always_inline]] Instr* leaveCall();
    // Opens the frame and the scope of the user function that a CALL has found (its p), once
    // the frames have room; the parameters are bound next.
    [[gnu::always_inline]] void openCall(Instr* call)
    {
        auto* const f = static_cast<FuncObject*>(call->p);
        const auto first = static_cast<uint32_t>(localSlots.size());
        callFrames.emplaceInRoom(f, call + 1, scopes.size(), first);
        ++f->code.running;
        scopes.push_back({first});
    }

    // The body of the user function of one parameter that a CALL has found and run before,
    // and may run at once now; or null (the CALL then finds it, or fails, itself).
    Code* oneArgumentBody(const Instr& call) const
    {
        if (call.op != Op::CALL || call.flag != CALL_USER || call.gen != funcGen || call.a != 1)
            return nullptr;
        return static_cast<FuncObject*>(call.p)->code.code.get();
    }
    // The last argument is on top: binds from the last parameter to the first, in the scope
    // just pushed. Names that occur once are new labels there, made in room taken once; a
    // repeated one keeps its first argument.
    [[gnu::always_inline]] void bindParameters(const Code& code)
    {
        const size_t n = code.params.size();
        if (!code.distinctParams) {
            for (size_t p = n; p-- > 0;) {
                innermostLabel(*code.params[p]) = std::move(stack.top());
                stack.dropPlain();
            }
            return;
        }
        while (localSlots.room() < n)
            growSlots();
        // Made in the room with the ends in registers: the stores into the slots and names
        // could otherwise be the stacks' own ends for all the compiler knows.
        DataObject* const arguments = stack.topValues(n);
        Symbol* const* const names = code.params.data();
        LocalSlot* slot = localSlots.end();
        for (size_t p = n; p-- > 0; ++slot) {
            Symbol& name = *names[p];
            new (slot) LocalSlot(&name, name.local, std::move(arguments[p]));
            name.local = slot;
        }
        localSlots.endAt(slot);
        stack.dropPlain(n);
    }

    // The slots of "#1", "#" and "#2" in an iteration's scope, made in that order.
    std::array<uint32_t, 3> pairLabels(LocalScope& scope);

    DataObject run(Code& code, RPNStack_t::iterator* position);
    Code& codeOf(RPNStack_t& list, CodeCache& cache)
    {
        return cache.code && cache.code->owner == identity ? *cache.code : compile(list, cache);
    }
    Code& compile(RPNStack_t& list, CodeCache& cache);
    Code& codeOf(FuncObject& f)
    {
        return f.code.code && f.code.code->owner == identity ? *f.code.code : compile(f);
    }
    Code& compile(FuncObject& f);
    Code& codeOf(const DataObject& pureFunc) { return codeOf(pureFunc.runnableBody(), pureFunc.pureFuncCode()); }

    DataObject* findLabel(Symbol& name, bool globalOnly);
    DataObject& globalTarget(Symbol& name);
    DataObject* globalLabel(Symbol& name)
    {
        return name.globalGen == globalGen ? name.global : resolveGlobal(name);
    }
    DataObject* resolveGlobal(Symbol& name);
    DataObject& innermostLabel(Symbol& name);
    // The label that an assignment to a plain name writes, when it exists already and the
    // lookup is a quick one; null otherwise (the general path then decides).
    DataObject* presentTarget(Symbol& name)
    {
        if (scopes.size() == 1)
            return name.globalGen == globalGen ? name.global : nullptr;
        LocalSlot* slot = innermostLocal(name);
        return slot ? &slot->value : nullptr;
    }
    // The name's label in the innermost local scope, or null.
    LocalSlot* innermostLocal(Symbol& name)
    {
        return name.local && name.local >= localSlots.data() + scopes.back().firstSlot ? name.local : nullptr;
    }
    // The label that reading a plain name finds, or null.
    DataObject* visibleLabel(Symbol& name)
    {
        return name.local ? &name.local->value : globalLabel(name);
    }
    // The value a fused instruction reads from its LOAD or number PUSH, or null.
    const DataObject* operandValue(const Instr& in)
    {
        return in.op == Op::LOAD ? visibleLabel(*static_cast<Symbol*>(in.p)) : &in.tok->value;
    }
    void storeResult(const DataObject& result);
    void assign(const Instr& in);
    void access(const Instr& in);
    bool readElement(const Instr& in);
    bool assignElement(const Instr& in);
    static void applyAssignment(const Token& t, DataObject& target, DataObject&& v);
    void binaryOperator(const Token& t);
    void unaryOperator(const Token& t);
    void index(const Token& t);
    // The mark of a CALL instruction whose name is a built-in row's or a user function's (flag).
    // Finds what a CALL names, once per row and once per function generation: the user
    // function, or null for a built-in row, which the CALL then runs.
    static constexpr uint8_t CALL_BUILTIN = 1;
    static constexpr uint8_t CALL_USER = 2;
    FuncObject* call(Instr& in);
    bool callInPlace(const fn_list_item_t& row, const Instr& set);
    FuncObject* findUserFunction(Token& t);
    void callUser(FuncObject& f, Token& t);
    void define(const Instr& in);
    void retire(const std::shared_ptr<FuncObject>& f);
};

} // namespace Vexmar
