/*
 * Holds the edited line, its cursor and an undo list, plus a ring of killed text. Each step
 * records where text was replaced, the bytes removed, the count of bytes inserted and the cursor
 * before. Undo reverses steps newest first, so each step's offsets hold again. Keys typed one
 * after another merge into a step of at most 20 keys.
 */
#include "LineBuffer.h"

#include <algorithm>

namespace lineedit {

namespace {

constexpr unsigned KEYS_PER_STEP = 20;
constexpr size_t KILL_RING_SIZE = 10;

} // namespace

void LineBuffer::moveTo(size_t at)
{
    // Moving anywhere else ends the typing run, so the next typed text starts a new undo step.
    m_typing = m_typing && at == m_cursor;
    m_cursor = std::min(at, m_text.size());
}

void LineBuffer::replace(size_t from, size_t to, std::string_view with, bool typed)
{
    // For example, typing "a" at 0 makes the step {0, "", 1}; "b" at 1 meets 0 + 1 and joins,
    // giving 2 bytes inserted and 2 keys.
    const bool joins = typed && from == to && m_typing && !m_steps.empty() && m_steps.back().keys < KEYS_PER_STEP &&
                       m_steps.back().at + m_steps.back().inserted == from;
    if (joins) {
        m_steps.back().inserted += with.size();
        ++m_steps.back().keys;
    } else {
        m_steps.push_back({from, m_text.substr(from, to - from), with.size(), m_cursor, typed ? 1u : 0u});
    }
    m_text.replace(from, to - from, with);
    m_cursor = from + with.size();
    m_typing = typed;
}

void LineBuffer::reset(std::string_view text)
{
    m_text = text;
    m_cursor = m_text.size();
    m_steps.clear();
    m_typing = false;
}

bool LineBuffer::undo()
{
    if (m_steps.empty())
        return false;
    const Step& step = m_steps.back();
    // Puts the removed text back over the inserted bytes.
    m_text.replace(step.at, step.inserted, step.removed);
    m_cursor = std::min(step.cursor, m_text.size());
    m_steps.pop_back();
    m_typing = false;
    return true;
}

void KillRing::kill(std::string_view text, bool join, bool after)
{
    if (join && !m_pieces.empty()) {
        // A forward kill adds its text after the newest piece, and a backward kill puts it before.
        m_pieces.back().insert(after ? m_pieces.back().size() : 0, text);
        return;
    }
    // With 10 pieces kept, the oldest makes room.
    if (m_pieces.size() == KILL_RING_SIZE)
        m_pieces.erase(m_pieces.begin());
    m_pieces.emplace_back(text);
}

std::string_view KillRing::newest() const
{
    return m_pieces.empty() ? std::string_view() : m_pieces.back();
}

void KillRing::rotate()
{
    // With A, B, C it makes C, A, B: the newest moves to the oldest place, and newest() then gives
    // B.
    if (!m_pieces.empty())
        std::rotate(m_pieces.rbegin(), m_pieces.rbegin() + 1, m_pieces.rend());
}

} // namespace lineedit
