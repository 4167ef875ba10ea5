#include "starter_folder.h"

namespace zor::zorhost {

// Messages 1 to 18 are worded for the operator, at most 22 characters (the
// width of the message box); each is shown for what its record number
// means, whatever the panel.
const starter_file STARTER_FILES[4] = {
    {"HELP.VAL", R"(0001 Checking your entry...
0002 Too many to check
0003 Not on the list
0004 Value out of range
0005 Check digit is wrong
0006 Bad prefix/check digit
0007 List file is missing
0008 Please fill this in
0009 Fill the whole field
0010 That key does nothing
0011 Time is up
0012 Scan does not fit
0013 Please type this one
0014 Please try again
0015 Scan lacks its prefix
0016 Press ENTER to go on
0017 Not a valid date/time
0018 Not in the right form
0100 FI=1,INPUT=AIALPHA,LEN=12,ROW=5,COL=15,RUV=11,HELP=200,202
0200 ITEM NUMBER
0201 Scan the label, or
0202 type the number.
0500 T=300,TOE=N,ERET=N,CON=N,MULT=N,CNP=Y,SF=1,REASON=19
)"},
    {"panel.lua", R"(-- A starter panel: one field, the item number, with its help on F1. The
-- field is record 100 of HELP.VAL, its help records 200 to 202, the run
-- settings record 500, and the operator's messages records 1 to 18.
-- Change them into your own panel; zorhost check finds what cannot work.
local panel = zor.load("panelmod")
local ITEM, REASON = 11, 19  -- host variables: the field's value (RUV=), the outcome (REASON=)

panel:command("CLEAR_P")
panel:command("SET_FIE HELP=100")

local taken = 0
while true do
  -- zor.write counts rows and columns from 0: the field, ROW=5,COL=15,
  -- starts at row 4, column 14.
  zor.clear_screen()
  zor.write(0, 0, "MY PANEL", 1)
  zor.write(0, 24, "F1 help F10 OK")
  zor.write(1, 0, "Items taken: " .. taken)
  zor.write(4, 1, "Item number:")
  zor.write(8, 0, "Scan or type; F10 take it, Esc end")
  -- EXEC_PA appends its results to the variables: empty them first.
  zor.clear_var(ITEM)
  zor.clear_var(REASON)
  -- 1: the operator took a valid entry; 0: Esc, or T= seconds without a key.
  if panel:command("EXEC_PA HELP=500") == 1 then
    taken = taken + 1
    zor.log("item taken: " .. zor.var(ITEM):gsub("%s+$", ""))
  elseif zor.var(REASON) ~= "TIMEOUT" then
    break
  end
end
print("items taken: " .. taken)
)"},
    {"panel.events", R"(# Operator input for a headless run of panel.lua, with what the screen
# must show (see README). The first event waits a second: the sign-on box
# of the first SET_FIE goes by.
wait 1
expect row 0 MY PANEL                F1 help F10 OK
# F1 shows the field's help, records 200 to 202, and record 16 below it.
key F1
wait 1
expect row 2 "  |ITEM NUMBER           |"
expect row 5 "  |Press ENTER to go on  |"
key ENTER
wait 1
# A scan fills the field; F10 takes the entry.
scan 4711-A
wait 1
expect row 4 " Item number: 4711-A______"
key OK
wait 1
expect row 1 Items taken: 1
# Typed letters are taken as capitals.
type 4712-b
wait 0.5
expect row 4 " Item number: 4712-B______"
key OK
wait 1
expect row 1 Items taken: 2
key ESC
)"},
    {"README", R"(A starter panel: "zorhost check ." checks this folder, "zorhost panel.lua" runs it in the terminal, "zorhost panel.lua --headless --events panel.events" tries it headless.
)"},
};

}  // namespace zor::zorhost
