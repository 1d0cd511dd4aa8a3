#pragma once
// The stored form of values, tokens, token lists, user functions and the evaluator's
// state: 32-bit integers and doubles little-endian, whatever the host's byte order.

#include "Token.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Vexmar::serialize {

// Values and pure functions nested deeper than this are refused when read, so that a
// hostile file cannot exhaust the native stack, and refused when written, so that what
// saves also loads. It lies above the deepest list literal the parser accepts, even once
// the result list holds that list.
inline constexpr int MAX_NESTING = 1024;

// Readers throw std::ios_base::failure on a short read even when the stream's exception
// mask would not, so that a field that was not read completely is never used.
void put32(std::ostream& out, uint32_t v);
uint32_t get32(std::istream& in);
void putDouble(std::ostream& out, double v);
double getDouble(std::istream& in);

// A text: unsigned byte count, then the bytes.
void putText(std::ostream& out, const std::string& text);
std::string getText(std::istream& in);

// A token list: unsigned token count, then the tokens.
void put(std::ostream& out, const RPNStack_t& list);
RPNStack_t getRPNStack_t(std::istream& in);

} // namespace Vexmar::serialize
