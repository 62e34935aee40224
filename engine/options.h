// OptionSet: the thirteen output options, one per check box of the window.
//
// A default OptionSet has every option off. The program's defaults without a
// settings file come from the option table: DefaultOutputOptions() in
// window/option_table.h.
#pragma once

namespace tesmira {

struct OptionSet {
  bool dayNum = false;      // "день числом": day as a number
  bool monthNum = false;    // "месяц числом": month as a number
  bool yearNum = false;     // "год числом": year as a number
  bool insertNull = false;  // "добавить ноль": leading zero for day/month < 10
  bool insertOne = false;  // "слово \"Одна\"": "Одна " before a bare year starting with 1
  bool insertYear = false;    // "слово \"года\"": " года" after the phrase
  bool insert = false;        // "добавить дату": numeric date in front
  bool bracketDate = false;   // "дата в скобки": parentheses around the numeric date
  bool bracketText = false;   // "текст в скобки": parentheses around the phrase
  bool insertDot = false;     // "точка в конце": final full stop
  bool clipboard = false;     // "буфер обмена": result goes to the clipboard
  bool capital = false;       // "заглавными": whole result in upper case
  bool capitalFirst = false;  // "с заглавной": first character in upper case

  friend constexpr bool operator==(const OptionSet&, const OptionSet&) = default;
};

}  // namespace tesmira
