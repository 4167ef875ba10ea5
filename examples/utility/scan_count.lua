-- Counting scans with the utility module: every scan is counted, repeats
-- are caught with a uniqueness list, and the session ends with a date and
-- time stamp in a pop-up box.
--
-- In the terminal:  zorhost examples/utility/scan_count.lua
--   F2 (or Ctrl-S) opens the scanner line: type a code, Enter scans it.
--   Esc ends the session; the summary stays until you press a key.
-- Headless, with the scans of an events file:
--   zorhost examples/utility/scan_count.lua --headless --screen \
--           --events examples/utility/scan_count.events
--
-- A request is fixed columns: zor.fields(NAME, position, text, ...) puts
-- each text at its block position (positions 0 and 1 are the two length
-- digits, which m:command writes). Each command checks the request length
-- first: DICOUNT wants at least 21 characters after the digits, 32 for S,
-- so those requests end with a blank.

local util = zor.load("utilmod")

local SCAN, COUNT_TEXT, TIME_TEXT, DATE_TEXT = 5, 6, 7, 8  -- host variables
local ALL, REPEATS = 1, 2                                  -- counters

local function count(action, counter)
  util:command(zor.fields("DICOUNT", 10, action, 20, string.format("%02d", counter), 22, " "))
end

-- DICOUNT S appends the counter to a variable; clear it first to read one number.
local function counter_value(counter)
  zor.clear_var(COUNT_TEXT)
  util:command(zor.fields("DICOUNT", 10, "S", 20, string.format("%02d", counter),
                          31, string.format("%02d", COUNT_TEXT), 33, " "))
  return zor.var(COUNT_TEXT)
end

-- Counters and uniqueness lists live as long as the module: start afresh.
count("R", ALL)
count("R", REPEATS)
util:command(zor.fields("CHKUNIQ", 10, "R", 23, "1"))

zor.clear_screen()
zor.write(0, 0, "Scan counter", 1)
zor.write(1, 0, "F2 scans a code, Esc ends")
zor.scan_to(SCAN)  -- scans land in variable 5, where WAIT_UV looks

local line = 0
while true do
  zor.clear_var(SCAN)
  -- WAIT_UV: 1 the variable got text, 0 a minute went by, 2 Esc.
  local got = util:command(zor.fields("WAIT_UV", 14, string.format("%02d", SCAN), 21, "060"))
  if got ~= 1 then break end
  local code = zor.var(SCAN)
  count("I", ALL)
  -- CHKUNIQ V answers 1 for a text new to list 1 (and remembers it), 0 for a repeat.
  local new = util:command(zor.fields("CHKUNIQ", 10, "V", 14, string.format("%02d", SCAN), 25, "1")) == 1
  if not new then count("I", REPEATS) end
  zor.write(4 + line, 2, string.format("%-25.25s %-6s", code, new and "new" or "repeat"), new and 0 or 1)
  line = (line + 1) % 18
  zor.write(2, 0, string.format("Scans %-4s repeats %-4s", counter_value(ALL), counter_value(REPEATS)))
end
zor.scan_to(nil)

-- TM_DATE appends the date (European order) and the 24-hour time.
zor.clear_var(TIME_TEXT)
zor.clear_var(DATE_TEXT)
util:command(zor.fields("TM_DATE", 10, "24", 30, string.format("%02d", TIME_TEXT), 35, "EURO",
                        52, string.format("%02d", DATE_TEXT)))

-- POPUPWN draws the box; the host writes its lines (rows 2 on, column 3).
util:command(zor.fields("POPUPWN", 10, "C", 16, "03", 24, "E"))
zor.write(2, 3, "Scans   " .. counter_value(ALL))
zor.write(3, 3, "Repeats " .. counter_value(REPEATS))
zor.write(4, 3, zor.var(DATE_TEXT) .. " " .. zor.var(TIME_TEXT))
print(string.format("scans %s, repeats %s, ended %s %s", counter_value(ALL),
                    counter_value(REPEATS), zor.var(DATE_TEXT), zor.var(TIME_TEXT)))
