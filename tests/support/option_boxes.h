// The option boxes' control ids by short names, for the tests that tick many
// of them: each is OptionBox of the value its box sets (window/option_table.h).
//
//   using namespace boxes;
//   h.Toggle(kCapital);  // the box of OptionSet::capital, "заглавными"
#pragma once

#include "window/option_table.h"

namespace tesmira::boxes {

inline constexpr ControlId kCapital = OptionBox(&OptionSet::capital);
inline constexpr ControlId kCapitalFirst = OptionBox(&OptionSet::capitalFirst);
inline constexpr ControlId kDayNum = OptionBox(&OptionSet::dayNum);
inline constexpr ControlId kMonthNum = OptionBox(&OptionSet::monthNum);
inline constexpr ControlId kYearNum = OptionBox(&OptionSet::yearNum);
inline constexpr ControlId kClipboard = OptionBox(&OptionSet::clipboard);
inline constexpr ControlId kBracketText = OptionBox(&OptionSet::bracketText);
inline constexpr ControlId kBracketDate = OptionBox(&OptionSet::bracketDate);
inline constexpr ControlId kInsert = OptionBox(&OptionSet::insert);
inline constexpr ControlId kInsertYear = OptionBox(&OptionSet::insertYear);
inline constexpr ControlId kInsertDot = OptionBox(&OptionSet::insertDot);
inline constexpr ControlId kInsertNull = OptionBox(&OptionSet::insertNull);
inline constexpr ControlId kInsertOne = OptionBox(&OptionSet::insertOne);
inline constexpr ControlId kAutoStart = OptionBox(&WindowOptions::autoStart);
inline constexpr ControlId kStayTop = OptionBox(&WindowOptions::stayTop);
inline constexpr ControlId kDark = OptionBox(&WindowOptions::dark);
inline constexpr ControlId kAutoPaste = OptionBox(&WindowOptions::autoPaste);

}  // namespace tesmira::boxes
