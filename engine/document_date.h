// Dates as Russian documents write them, brought to a form the reading takes.
//
// A contract writes «13» апреля 1999 г., a letter 13.04.1999г., a database
// export 1999-04-13. PlainDate turns such a text into the date alone:
//
//   - white space around it goes (spaces, tabs, line breaks, non-breaking
//     spaces), and non-breaking spaces inside count as spaces;
//   - a year mark after the year goes: «г», «г.», «гг», «гг.», «год»,
//     «года», «году», in any case, with or without a space before it and a
//     full stop after it; only right after a digit, so «13.04.1999 Иванов г.»
//     keeps its «г.»;
//   - a day in quotation marks at the start loses them: «13», "13", „13“,
//     “13”, '13';
//   - yyyy-mm-dd (four-digit year, one- or two-digit month and day) becomes
//     d.m.yyyy with the digits as written.
//
//   PlainDate("«13» апреля 1999 г.")  // "13 апреля 1999"
//   PlainDate("1999-04-13")           // "13.04.1999"
//   PlainDate("13.04.1999")           // nullopt: nothing to change
//
// ConvertDate reads a text as typed first and takes its plain form only when
// the text as typed fails, so a text that converts as typed is read only so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesmira {

// The plain form of a UTF-8 date text, in UTF-8; nullopt when it would be the
// text itself. Characters outside Windows-1251 read as "?", as in the reading.
std::optional<std::string> PlainDate(std::string_view utf8);

}  // namespace tesmira
