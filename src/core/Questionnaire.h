#pragma once

#include <QString>

#include <array>

// The shape of the questionnaire, for every part of the program that counts
// items or scales: the answer records, the entry windows, the scoring key.
namespace Questionnaire {

constexpr int ItemCount = 72;   // items, each answered once per parent
constexpr int ScaleCount = 17;  // schema scales
// Per-parent results are kept in arrays indexed by scale number 1..17; the
// slot 0 holds what belongs to no scale (the unanswered count, or nothing).
constexpr int ScaleSlots = ScaleCount + 1;

// Texts per scale, indexed by scale number ([0] as said above).
using PerScale = std::array<QString, ScaleSlots>;
// Scores in the key's order: index 0 is scale 1.
using ScaleScores = std::array<QString, ScaleCount>;

} // namespace Questionnaire
