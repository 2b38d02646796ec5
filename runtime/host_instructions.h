// Host instructions: a server reply (or any text a script hands over) that
// acts directly on the running application's screen.
//
// A reply is a list of LF-terminated lines. Each line holds "|"-separated
// fields: a count, the parameter map (only when the count is not 0), the
// `name` of a form element or "Util", the instruction code and up to ten
// values. The map gives each value its parameter number: the digit at
// position i is the number of value i. Nothing in a reply is ever reported;
// whatever cannot be carried out is skipped and the next line is read.
// Only the last of the 14 fields can hold a "|"; elsewhere a server sends
// byte 0x1D, which the text controls show as "|".
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "forms/instruction_params.h"

namespace tovrel {

// A line is split into at most this many fields; the last keeps any "|".
constexpr size_t kMaxInstructionFields = 14;
// Values after the code that a record keeps.
constexpr size_t kMaxInstructionValues = 10;
// Lines with fewer fields are ignored.
constexpr size_t kMinInstructionFields = 3;
// Element tag names are read through 32-byte buffers (31 characters).
constexpr size_t kInstructionTagCapacity = 32;
// The pseudo-object of the instructions that address no element.
constexpr std::string_view kUtilObject = "Util";
// The status-strip text while a reply is processed.
constexpr const char* kProcessingHostReply = "Processing host reply...";

// One parsed instruction line. Absent fields are nullopt, so an empty field
// ("2|01|tf|DI||x") stays distinguishable from a missing one.
struct InstructionRecord : InstructionParams {
  int count = 0;                            // 0: the line has no parameter map
  std::optional<std::string> parameterMap;  // one digit per value
  std::optional<std::string> object;        // element name or "Util"
  std::optional<std::string> code;
  std::array<std::string, kMaxInstructionValues> values;
  size_t valueCount = 0;

  // The value whose map position holds digit k; nullopt when the map is
  // absent, lacks the digit, or the position has no value.
  std::optional<std::string_view> Param(int k) const override;
};

// One instruction the processor carries out: the element kind (or "Util",
// or "any" for an element of any kind) it is addressed to, its code, its
// parameters by number and what it does.
struct InstructionCode {
  std::string_view object;
  std::string_view code;
  std::string_view parameters;
  std::string_view effect;
};

// Every instruction code, grouped by the kind that takes it.
std::span<const InstructionCode> InstructionCodes();

// The value text of parameter k, or nullopt.
std::optional<std::string_view> GetParam(const InstructionRecord& record, int k);
// Parameter k's leading decimal integer; 0 when absent.
int GetIntParam(const InstructionRecord& record, int k);
// Parameter k's leading decimal integer; fallback when absent.
int GetIntParamOr(const InstructionRecord& record, int k, int fallback);
// True when parameter k is "TRUE", "YES" or "Y" ignoring case; false when absent.
bool GetBoolParam(const InstructionRecord& record, int k);
// As GetBoolParam; fallback when absent.
bool GetBoolParamOr(const InstructionRecord& record, int k, bool fallback);

// The next line of text at *position, with byte 0x80 turned into a line feed
// and everything from the first CR on left out; line feeds before it are
// skipped. nullopt at the end of the text or at a zero byte, which ends the
// text. *position moves past the line's line feed.
std::optional<std::string> NextInstructionLine(std::string_view text, size_t* position);
// Splits one line (without its line end) into a record.
InstructionRecord ParseInstruction(std::string_view line);
// Carries out one record: a Util instruction, or the handler for the tag of
// the running application's element named by the record's object.
void ApplyInstruction(const InstructionRecord& record);
// Processes every line up to the first empty one or the end of the text,
// then shows the current frame's message again in the status strip.
void ProcessInstructions(std::string_view text);

}  // namespace tovrel
