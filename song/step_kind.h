// Everything the program knows about a step kind, in one table: the voices,
// the step tools, the grid drawing and the MIDI converter all read it, so a
// new kind is one more row here plus its voice action.
#pragma once

#include <array>
#include <cstdint>

#include "song/song.h"

namespace quorvel {

// The parts a kind is made of. A combined kind is the sum of its parts; the
// note-off stands alone and is not combined with anything.
enum KindPart : uint8_t {
  PART_NONE = 0,
  PART_NOTE = 1,     // starts the channel's sample
  PART_REVERSE = 2,  // plays backwards
  PART_OFFSET = 4,   // jumps to the step's stored position
  PART_STOP = 8,     // silences the channel
};

// One coloured piece of a drawn cell, in halves of the cell: a piece at
// column 1, row 0, one column wide and two rows high is the right half.
struct CellPiece {
  KindPart part = PART_NONE;
  uint8_t column = 0, row = 0, columns = 0, rows = 0;
};

struct StepKindTraits {
  uint8_t parts = PART_NONE;
  // Whether writing the kind with a step tool stores the offset tool's
  // position in the step's param. Kind 8 does not, although it plays from
  // the param: it is reached by adding a note or a reversal to a cell that
  // already has its offset, and that offset is the one to keep. Kind 5
  // stores one it never plays from; songs saved so far hold these params and
  // stay byte for byte the same when loaded and saved again.
  bool writesParam = false;
  // How the cell is drawn; unused pieces have no part.
  std::array<CellPiece, 3> pieces{};
};

// Codes 0 to 8 are kinds; 9 to 15 (and anything a damaged file holds) are
// steps that do nothing, kept as they are.
constexpr int32_t STEP_KIND_COUNT = 9;

inline constexpr std::array<StepKindTraits, STEP_KIND_COUNT> STEP_KINDS = {{
    /* Empty */ {PART_NONE, false, {}},
    /* Note */ {PART_NOTE, false, {{{PART_NOTE, 0, 0, 2, 2}}}},
    /* NoteOff */ {PART_STOP, false, {{{PART_STOP, 0, 0, 2, 2}}}},
    /* Reverse */ {PART_REVERSE, false, {{{PART_REVERSE, 0, 0, 2, 2}}}},
    /* Offset */ {PART_OFFSET, true, {{{PART_OFFSET, 0, 0, 2, 2}}}},
    /* NoteReverse */
    {PART_NOTE | PART_REVERSE, true, {{{PART_NOTE, 0, 0, 1, 2}, {PART_REVERSE, 1, 0, 1, 2}}}},
    /* NoteOffset */
    {PART_NOTE | PART_OFFSET, true, {{{PART_NOTE, 0, 0, 1, 2}, {PART_OFFSET, 1, 0, 1, 2}}}},
    /* ReverseOffset */
    {PART_REVERSE | PART_OFFSET, true, {{{PART_REVERSE, 0, 0, 1, 2}, {PART_OFFSET, 1, 0, 1, 2}}}},
    /* NoteReverseOffset */
    {PART_NOTE | PART_REVERSE | PART_OFFSET,
     false,
     {{{PART_NOTE, 0, 0, 1, 1}, {PART_REVERSE, 1, 0, 1, 2}, {PART_OFFSET, 0, 1, 1, 1}}}},
}};

// The enum and the table must list the same kinds in the same order.
static_assert(NoteReverseOffset + 1 == STEP_KIND_COUNT);
// A kind code fits the four bits the step actions were designed around.
static_assert(STEP_KIND_COUNT <= 16);

constexpr bool isStepKind(int32_t kind) { return kind >= 0 && kind < STEP_KIND_COUNT; }

// The traits of a kind; codes that are no kind act like an empty step.
constexpr const StepKindTraits& stepKindTraits(int32_t kind) {
  return STEP_KINDS[static_cast<size_t>(isStepKind(kind) ? kind : Empty)];
}

constexpr bool hasPart(int32_t kind, KindPart part) {
  return (stepKindTraits(kind).parts & part) != 0;
}
constexpr bool startsNote(int32_t kind) { return hasPart(kind, PART_NOTE); }
constexpr bool stopsNote(int32_t kind) { return hasPart(kind, PART_STOP); }

// The kind made of exactly these parts (Empty when no kind is).
constexpr int32_t kindWithParts(uint8_t parts) {
  for (int32_t k = 0; k < STEP_KIND_COUNT; ++k) {
    if (STEP_KINDS[static_cast<size_t>(k)].parts == parts) return k;
  }
  return Empty;
}

static_assert(kindWithParts(PART_NOTE | PART_OFFSET) == NoteOffset);
static_assert(kindWithParts(PART_NOTE | PART_STOP) == Empty);

// The step tools of the grid's top bar. Each of tools 1 to 4 toggles the part
// of the kind with its own number; the eraser writes empty steps.
enum class StepTool : int32_t { Eraser = -1, Note = 1, NoteOff = 2, Reverse = 3, Offset = 4 };
constexpr StepTool FIRST_PART_TOOL = StepTool::Note;
constexpr StepTool LAST_PART_TOOL = StepTool::Offset;

// The part a tool toggles (none for the eraser).
constexpr KindPart toolPart(StepTool tool) {
  const int32_t t = static_cast<int32_t>(tool);
  if (t < static_cast<int32_t>(FIRST_PART_TOOL) || t > static_cast<int32_t>(LAST_PART_TOOL))
    return PART_NONE;
  return static_cast<KindPart>(STEP_KINDS[static_cast<size_t>(t)].parts);
}

// What a cell of `kind` becomes when `tool` is applied to it: the tool's part
// is added or taken away. A note-off is not combined with anything, so the
// note-off tool replaces any other step and the other tools replace a note-off.
constexpr int32_t toggleKind(StepTool tool, int32_t kind) {
  const KindPart part = toolPart(tool);
  if (part == PART_NONE) return Empty;
  const uint8_t parts = stepKindTraits(kind).parts;
  if (part == PART_STOP) return parts == PART_STOP ? Empty : NoteOff;
  const uint8_t kept = parts == PART_STOP ? uint8_t{PART_NONE} : parts;
  return kindWithParts(static_cast<uint8_t>(kept ^ part));
}

}  // namespace quorvel
