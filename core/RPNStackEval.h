#pragma once
// The evaluator: labels, user functions, the value stack and the loop that runs token lists.

#include "Callback.h"
#include "DataObject.h"
#include "DataStack.h"
#include "FuncObject.h"
#include "Token.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct fn_list_t;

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
// Key: name, "@", parameter count. A running call holds its own reference to the function,
// so a redefinition or a clear-all during the call leaves the running body alone.
using FunctionMap = std::map<std::string, std::shared_ptr<FuncObject>, NameOrder>;

class CRPNStackEval {
public:
    static constexpr int CALLBACK_INTERVAL = 64;
    static constexpr uint32_t SERIALIZATION_MAGICPATTERN = 0xC0CAD05Eu;
    static constexpr uint32_t SERIALIZATION_VERSION = 1;
    // Stop level of a run over a whole list: no token's level equals it.
    static constexpr uint32_t STOP_NEVER = 0xFFFFFFFFu;

    static int recursion_limit;

    Callback* callback;
    LabelMap globalLabels;
    FunctionMap userFunctions;
    CDataStack stack;
    std::vector<LabelMap*> scopes;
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

    DataObject eval(RPNStack_t& program, uint32_t stopLevel, RPNStack_t::iterator* position);

    bool func(Token& t);
    bool call_fn(Token& t, const fn_list_t& table);
    bool call_userfn(Token& t);
    bool eval_purefn(Token& t);
    DataObject parseEval(const std::string& text);
    // True when the file cannot be opened.
    bool load(const char* path);

    DataObject Table(double from, double to, double step, RPNStack_t* body);
    DataObject ForEach1(const DataObject::List* list, RPNStack_t* body);
    DataObject ForEach2(const DataObject::List* list1, const DataObject::List* list2, RPNStack_t* body);
    DataObject Fold(const DataObject::List* list, const DataObject& init, RPNStack_t* body);
    DataObject FoldList(const DataObject::List* list, const DataObject& init, RPNStack_t* body);

    void trySerialize(std::ostream& out) const;
    bool tryDeserialize(std::istream& in);
    bool serialize(const std::string& fileName) const;
    bool deserialize(const std::string& fileName);

    // A label scope of a call or an iteration: pushed on construction; on destruction the
    // scope stack is cut back to its old length, never below (a clear-all may have cut it).
    class LocalScope {
    public:
        LabelMap labels;

        explicit LocalScope(CRPNStackEval& ev) : ev(ev), before(ev.scopes.size()) { ev.scopes.push_back(&labels); }
        ~LocalScope()
        {
            if (ev.scopes.size() > before)
                ev.scopes.resize(before);
        }
        LocalScope(const LocalScope&) = delete;
        LocalScope& operator=(const LocalScope&) = delete;

    private:
        CRPNStackEval& ev;
        size_t before;
    };

private:
    static int rec_depth;
    static uint32_t loopCtr;

    DataObject* findLabel(const Token& t);
    void storeResult(const DataObject& result);
    void assign(const Token& t);
    void access(const Token& t);
    void binaryOperator(const Token& t);
    void cast(const Token& t);
    void index(const Token& t);

    // Handlers of the constructs that span several tokens; they move it over what they consume.
    void shortCircuit(RPNStack_t& program, RPNStack_t::iterator& it);
    void ifStatement(RPNStack_t& program, RPNStack_t::iterator& it);
    void whileStatement(RPNStack_t& program, RPNStack_t::iterator& it);
    void doStatement(RPNStack_t& program, RPNStack_t::iterator& it);
    void forStatement(RPNStack_t& program, RPNStack_t::iterator& it);
    void defineFunction(RPNStack_t& program, RPNStack_t::iterator& it);
    void quote(RPNStack_t& program, RPNStack_t::iterator& it);

    // Reused buffer for user-function keys, so a call builds no string.
    std::string keyScratch;
};

} // namespace Vexmar
