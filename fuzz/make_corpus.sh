#!/usr/bin/env bash
# Regenerates the seed corpus of tesmira-fuzz in fuzz/corpus/.
#
# Each seed is the three header bytes the target reads (options, flags,
# ending; see convert_fuzz.cpp) followed by conversion texts separated by
# "\n". The seeds are small on purpose: libFuzzer starts from them and
# mutates, so they only need to reach each input form once.
set -euo pipefail

dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus
rm -rf "$dir"
mkdir -p "$dir"

# seed NAME HEADER TEXT...: HEADER and TEXTs are printf formats.
seed() {
  local name=$1 header=$2
  shift 2
  {
    printf -- "$header"
    local first=1
    for text in "$@"; do
      [[ $first == 1 ]] || printf '\n'
      first=0
      printf -- "$text"
    done
  } >"$dir/$name"
}

none='\x00\x00\x00'
# Typical dates, one per separator.
seed date-dot "$none" '13.04.1999'
seed date-space "$none" '13 04 1999'
seed date-comma "$none" '13,04,1999'
seed date-bar "$none" '13|04|1999'
seed date-slash "$none" '13/04/1999'
seed date-backslash "$none" '13\\04\\1999'
# Month names, whole and partial, any case (UTF-8).
seed month-names "$none" '13 апреля 1999' '1 МАЯ 2000' '31.дек.2099' '21 июн 2000' '13.бря.1999'
seed month-unknown "$none" '13.январь.1999' '13.Ёлка.1999' '5 Sep 1950'
# Bare years after a date, with the numeric date in front (insert, insertOne,
# insertYear).
seed bare-years '\x70\x00\x00' '13/04/1999' '1999' '2005' '199' '1.99'
seed bare-first '\x70\x00\x00' '1999' '2000'
# Hexadecimal pieces and years.
seed hex "$none" '$7CF' '0x1F.x4.$7CF' ' 0X0D.04.1999' '$d.$C.$7cf'
# Integer edges.
seed integers "$none" '-2147483648' '2147483647' '2147483648' '$7FFFFFFF' '$80000000' \
  '+5.+4.+1999' '-0' '   42' '0x' '$' 'x1f' '00000000000000000001.1.1999'
# Runs of spaces: collapsed in passes of 5, 4, 3 and 2.
seed spaces "$none" '13          04  1999' '13                                       04 1999' \
  '  13.04.1999' '13.04.1999 ' '13. 04. 1999' '13  .04.1999' '' '     '
# Messages, in their order.
seed messages "$none" '32.13.1899' '13.04.0' '13.04.2100' '0.0.-5' 'ab.04.1999' '1 2.3'
# Days past the end of their month, leap years and the days that do exist.
seed days-of-month "$none" '31.04.1999' '30.02.2000' '29.02.2000' '29.02.1900' '29.02.2001' \
  '31 апр 2100' '32.02.1999' '31.12.2099' '29.02.-4'
# Text that is not UTF-8, and characters outside the code page.
seed bad-utf8 "$none" '13.\xff\xfe.1999' '\xd0\x61.04.1999' '13.04.19\xc3' '\xed\xa0\x80' \
  '13.\xe2\x82\xac.1999' '13.04.1999\x00junk' '\xf0\x9f\x98\x80'
# Dates as documents write them: quoted days, year marks, ISO, no-break spaces.
seed documents '\x70\x00\x00' '«13» апреля 1999 г.' '13.04.1999г.' '1 января 2000 г' \
  '1999-04-13' '1999 г.' 'г.' '13.04.1999 Иванов г.' '\xc2\xa013\xc2\xa0апреля 1999\xe2\x80\xafгода.' \
  '„5“ МАЯ 2001 ГГ.' "'7'.8.1999" '99-04-13' '1999-4-3 год'
# Every option, each ending.
seed options-all '\xff\x1f\x00' '13.04.1999' '1999' '1.1.2001'
seed options-case '\x20\x18\x01' '9.9.1915' '30.11.1900' '21 06 2000'
seed options-numbers '\x0f\x02\x00' '3.4.1940' '31.12.2010'
seed ending-stray '\x00\x00\x02' '13.04.1999' '30.04.2022'
seed ending-negative '\x00\x00\x03' '31.01.2099' '1.1.1900'
# The clipboard option, with dates that convert and dates that do not.
seed clipboard '\x00\x04\x00' '13.04.1999' '32.04.1999' 'ab.04.1999' '1999'
# The lists hold the date; their texts follow "\x02".
seed pickers '\x00\x44\x00' '13.04.1999\x0231\x0212\x022099' '1999\x021\x021\x021900'
seed pickers-bad '\x00\x44\x00' '13.04.1999\x02ab\x024\x021999' \
  '13.04.1999\x02-1\x0270000\x02$7CF' \
  '1999\x0213\x02\x021999'
# A session started with a settled date, changing its set-up half way.
seed session '\x00\x80\x00' '2000' '\x01\x40\x02\x0113.04.1999' '\x01\x00\x00\x00абв' \
  '13.апр.1999'
