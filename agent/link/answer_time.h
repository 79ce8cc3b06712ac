// The answer time of a device as the records show it.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstddef>

// Length of the answer-time text: "Www Mmm dd hh:mm:ss yyyy".
constexpr std::size_t ANSWER_TIME_TEXT_LENGTH = 24;

// The agent time as local time in that form, with English day and month names whatever the
// locale, and no line end; the day of the month is padded with a blank. The text is cut to
// size - 1 characters.
void FormatAnswerTime(DWORD time, char* text, std::size_t size);
