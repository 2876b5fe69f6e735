#!/usr/bin/env python3
"""Writes the seed corpora beside this script from the cases the tests use.
Each seed is a flag byte (bit 0: UTF-8) and a definition file."""
import os

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, text, utf8=False):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    data = text.encode("latin-1") if isinstance(text, str) else text
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([1 if utf8 else 0]) + data)


CALENDAR = (
    "calendar\n"
    "  calendar_name = \"Gregorian\"\n"
    "enddefine calendar\n"
    "calendar_era\n"
    "  era_full_name = \"414243\"  era_abbr_name = \"41\"\n"
    "  ruler_full_name = \"4B\"    ruler_abbr_name = \"4b\"\n"
    "  start_date = \"JAN-01-2000 AD\"  end_date = \"DEC-31-2000 AD\"\n"
    "enddefine calendar_era\n"
    "calendar_deviation\n"
    "  deviation_data = { \"JAN-01-2000 AD\" : 1  < \"MAR-01-2000 AD\" \"MAR-31-2000 AD\" > : 2 }\n"
    "enddefine calendar_deviation\n")

lexer = {
    "kinds": "calendar abc \"s t\" 12 'lit' =",
    "identifier": "AbC_$#9 x",
    "lines": "a\nb\n  c",
    "comments": "/**/x /***/y a /* 1\n 2 */ b -- r\nnext",
    "comment_unclosed": "x\ny /* never",
    "identifier_31": "abcdefghijabcdefghijabcdefghijk z",
    "numbers": "1..5 .5 1.25E-3 1e5 1E+ x",
    "literals": "'it''s' '' 'abc",
    "strings": "\"abc\nx \"abc",
    "operators": "|| := => >= <= != ^= ~= >> << <> .. ** | | : = = > < > . . * * {}<:>;,()[]%+/-@ <\n>",
    "bad": "a \x01 b\x80 a\tb\rc",
    "nul": "a\0b",
    "long_string": " " * 300 + "\"" + "x" * 300 + "\" 'long " + "y" * 100 + "'",
    "crlf": "a\r\nb\r\n",
}
for name, text in lexer.items():
    put("calgen_lexer", name, text)
put("calgen_lexer", "utf8", "caf\u00e9 \"\u00e9t\u00e9\" -- \u20ac\nx".encode("utf-8"), utf8=True)

CAL = "calendar calendar_name = \"Gregorian\" enddefine calendar\n"
grammar = {
    "calendar": CALENDAR,
    "crlf": CALENDAR.replace("\n", "\r\n"),
    "two_calendars": CALENDAR + "calendar calendar_name = \"Hijri\" enddefine calendar\n"
    "calendar_era era_full_name = \"48\" start_date = \"JAN-01-1990 AD\" enddefine calendar_era\n"
    "calendar calendar_name = \"gregorian\" define calendar_era era_full_name = \"47\" "
    "start_date = \"JAN-01-1000 BC\" enddefine calendar_era enddefine calendar\n",
    "rising_deviations": CAL + "calendar_deviation deviation_data = { \"JAN-01-2000 AD\" : 1 "
    "\"FEB-01-2000 AD\" : 2 < \"JAN-15-2000 AD\" > : 3 } enddefine calendar_deviation\n",
    "unknown_calendar": "calendar\n  calendar_name = \"Mayan\"\nenddefine calendar\n",
    "era_ends_before_start": CAL + "calendar_era\n start_date = \"JAN-01-2000 AD\" "
    "end_date = \"DEC-31-1999 AD\"\nenddefine calendar_era\n",
    "era_twice": CAL + "calendar_era era_full_name = \"41\" enddefine calendar_era\n"
    "calendar_era era_full_name = \"41\" start_date = \"JAN-01-2000 AD\" enddefine calendar_era\n",
    "era_name_too_long": CAL + "calendar_era era_full_name = \"4142434445464748494A4B4C4D4E4F50\"",
    "deviation_bad_end": CAL + "calendar_deviation deviation_data = < \"JAN-01-2000 AD\" "
    "\"JAN-99-2000 AD\" > : 1",
    "define_nested": "define calendar calendar_name = \"Persian\" define calendar_deviation "
    "deviation_data = \"MAR-01-2000 AD\" : 7 enddefine calendar_deviation enddefine calendar\n",
    "bad_token": "calendar calendar_name = 1E+",
    "empty": "-- nothing here\n/* at all */\n",
    "define_deep": "define " * 300,
    "calendar_in_calendar": "calendar calendar_name = \"Hijri\" define calendar calendar_name = \"Persian\" "
    "enddefine calendar define calendar_era era_full_name = \"48\" enddefine calendar_era enddefine calendar\n",
    "calendar_in_same_calendar": "calendar calendar_name = \"Gregorian\"\n  define calendar calendar_name = "
    "\"Gregorian\" enddefine calendar\nenddefine calendar\n",
    "comment_unclosed": CAL + "/* never closed\ncalendar calendar_name = \"Hijri\" enddefine calendar\n",
    "deviation_same_start": CAL + "calendar_deviation deviation_data = { \"JAN-01-2000 AD\" : 1 "
    "\"JAN-01-2000 AD\" : 2 } enddefine calendar_deviation\n",
    "eras_out_of_order": CAL + "".join(
        "calendar_era era_full_name = \"%02X\" start_date = \"%s\" enddefine calendar_era\n" % (i, d)
        for i, d in enumerate(["MAR-01-2000 AD", "JAN-01-2000 AD", "MAR-01-2000 AD", "JAN-01-1000 BC",
                               "DEC-31-2000 AD", "JAN-01-2000 AD"])),
    "deviations_shuffled": CAL + "calendar_deviation deviation_data = { \"MAY-01-2000 AD\" : 5 "
    "\"JAN-01-2000 AD\" : 1 < \"MAR-01-2000 AD\" \"MAR-09-2000 AD\" > : 3 \"JUL-01-2000 AD\" : 7 "
    "\"FEB-01-2000 AD\" : 2 } enddefine calendar_deviation\n",
    "end_on_day_0": CAL + "calendar_deviation deviation_data = { \"NOV-20-4714 BC\" : 1 "
    "\"NOV-25-4714 BC\" : 2 } enddefine calendar_deviation\n",
}
for name, text in grammar.items():
    put("calgen_grammar", name, text)
put("calgen_grammar", "utf8", CALENDAR.encode("utf-8"), utf8=True)
