#pragma once
// The built-in commands. Each is reached only through its row of the built-in table,
// whose dispatcher pops and converts the arguments and pushes the result.

#include "DataObject.h"

#include <string>

namespace Vexmar {

class CRPNStackEval;

namespace cmd {

// A text argument of a command that may need only the beginning of the text: the value
// itself, whose text (flags 0) the command makes as far as it needs.
struct TextArg {
    DataObject value;
};

// System, output and formats.
double PrintLn0(CRPNStackEval* ev);
DataObject PrintLn1(CRPNStackEval* ev, const DataObject& x);
DataObject Print(CRPNStackEval* ev, const DataObject& x);
double GetTicks();
double Beep(double frequency, double duration);
double Exec1(const TextArg& file);
double Exec2(std::string file, std::string parameters);
std::string SetStdFormat();
std::string SetSciFormat();
std::string SetHexFormat();
std::string SetBinFormat();
std::string SetNumFormat(std::string format);
double SetRecursionLimit(int limit);
std::string Sprintf(std::string format, const DataObject& args);
DataObject Eval(CRPNStackEval* ev, const TextArg& text);
double Load(CRPNStackEval* ev, const TextArg& path);
[[noreturn]] double Error(const TextArg& text);
DataObject Version(CRPNStackEval* ev);
DataObject ClearAll(CRPNStackEval* ev);

// Lists and strings.
double Type(const DataObject& x);
double Size(const DataObject& x);
DataObject Front(const DataObject& x);
DataObject Back(const DataObject& x);
DataObject Sub1(const DataObject& x, const DataObject& from);
DataObject Sub2(const DataObject& x, const DataObject& from, const DataObject& to);
DataObject FullForm(const DataObject& x);
DataObject Replace(const DataObject& x, const DataObject& pos, const DataObject& y);
DataObject Insert(const DataObject& x, const DataObject& pos, const DataObject& y);
DataObject Erase1(const DataObject& x, const DataObject& pos);
DataObject Erase2(const DataObject& x, const DataObject& from, const DataObject& to);
DataObject PushBack(const DataObject& x, const DataObject& y);
DataObject PushFront(const DataObject& x, const DataObject& y);
DataObject PopBack(const DataObject& x);
DataObject PopFront(const DataObject& x);

// The same commands on their first argument itself, for a result that goes back to where the
// argument came from: on an error the argument keeps its value.
namespace inPlace {
void Replace(DataObject& x, const DataObject& pos, const DataObject& y);
void Insert(DataObject& x, const DataObject& pos, const DataObject& y);
void Erase1(DataObject& x, const DataObject& pos);
void Erase2(DataObject& x, const DataObject& from, const DataObject& to);
void PushBack(DataObject& x, const DataObject& y);
void PushFront(DataObject& x, const DataObject& y);
void PopBack(DataObject& x);
void PopFront(DataObject& x);
} // namespace inPlace

// Iteration.
DataObject Table1(CRPNStackEval* ev, const DataObject& n, const DataObject& f);
DataObject Table2(CRPNStackEval* ev, const DataObject& from, const DataObject& to, const DataObject& f);
DataObject Table3(CRPNStackEval* ev, const DataObject& from, const DataObject& to, const DataObject& step,
                  const DataObject& f);
DataObject ForEach1(CRPNStackEval* ev, const DataObject& list, const DataObject& f);
DataObject ForEach2(CRPNStackEval* ev, const DataObject& list1, const DataObject& list2, const DataObject& f);
DataObject Fold(CRPNStackEval* ev, const DataObject& list, const DataObject& init, const DataObject& f);
DataObject FoldList(CRPNStackEval* ev, const DataObject& list, const DataObject& init, const DataObject& f);

// Data files.
DataObject ReadData(const DataObject& file);
DataObject WriteData(const DataObject& file, const DataObject& list);
DataObject ReadBinData0(const DataObject& file);
DataObject ReadBinData1(const DataObject& file, const DataObject& from, const DataObject& to);
DataObject WriteBinData(const DataObject& file, const DataObject& list);
DataObject LinePos(const DataObject& file, const DataObject& offset);

} // namespace cmd
} // namespace Vexmar
