-- Goods receiving at a warehouse terminal, one panel per receipt.
--
-- In the terminal:  zorhost examples/receiving/receiving.lua
--   Scan a label with F2 (or Ctrl-S): a scan carries its prefix, P4711-A
--   is a part number, Q12.5 a quantity, 1T04800223 a lot number, LAB-12-03
--   a location. Typed values have none: 4711-A, 12.5, 04800223, AB-12-03.
--   Tab and Shift-Tab move between the fields, F1 shows a field's help,
--   F10 books the receipt, Esc ends the session. A refused value is simply
--   typed again: the first key starts a new text.
-- Headless, as the tests run it:
--   zorhost examples/receiving/receiving.lua --headless --screen \
--           --events examples/receiving/receiving.events --data DIR
--
-- The fields, their checks and every message are records of HELP.VAL in
-- the data folder; the part numbers on file are PARTS.VAL. Each booked
-- receipt is appended to RECEIPTS.TXT there.

local panel = zor.load("panelmod")

local RESULT = {part = 11, quantity = 12, lot = 13, date = 14, location = 15, note = 16,
                condition = 17}
local COUNT_TEXT, REASON = 18, 19
local RECEIPTS = 1   -- DICOUNT counter
local LOTS = 1       -- CHKUNIQ list: the last ten lots booked

local labels = {
  {3, "Part number :"}, {5, "Quantity    :"}, {7, "Lot number  :"}, {9, "Received    :"},
  {11, "Location    :"}, {13, "Delivery no.:"}, {15, "Condition   :"},
}

local function counter(action)
  panel:command(zor.fields("DICOUNT", 10, action, 20, string.format("%02d", RECEIPTS), 22, " "))
end

local function receipts_booked()
  zor.clear_var(COUNT_TEXT)
  panel:command(zor.fields("DICOUNT", 10, "S", 20, string.format("%02d", RECEIPTS), 31,
                           string.format("%02d", COUNT_TEXT), 33, " "))
  return zor.var(COUNT_TEXT)
end

local function draw_screen()
  zor.clear_screen()
  zor.write(0, 0, "GOODS RECEIVING", 1)
  zor.write(0, 24, "F1 help F10 OK")
  local booked = receipts_booked()
  zor.write(1, 0, "Receipts booked: " .. booked)
  zor.status("Receiving: " .. booked .. " booked")
  for _, label in ipairs(labels) do zor.write(label[1], 1, label[2]) end
  zor.write(18, 0, "Scan or type; Tab next field, Esc end")
end

local function trimmed(n)
  return (zor.var(n):gsub("%s+$", ""))
end

-- A typed quantity comes back at full width (00012.50), a scanned one as
-- scanned (12.5): both are booked at full width.
local function quantity()
  return string.format("%08.2f", tonumber(trimmed(RESULT.quantity)))
end

local function book_receipt()
  local line = table.concat({trimmed(RESULT.date), trimmed(RESULT.part),
                             quantity(), trimmed(RESULT.lot),
                             trimmed(RESULT.location), trimmed(RESULT.note),
                             trimmed(RESULT.condition)}, ";")
  local file = assert(io.open(zor.data_folder() .. "/RECEIPTS.TXT", "a"))
  file:write(line, "\n")
  file:close()
  counter("I")
end

-- A short notice in the pop-up box, left on the screen for two seconds.
local function notice(text)
  panel:command(zor.fields("POPUPWN", 10, "C", 16, "01", 24, "E"))
  zor.write(2, 3, text, 1)
  panel:command(zor.fields("V_DELAY", 10, "38"))  -- about two seconds
  panel:command(zor.fields("POPUPWN", 10, "R"))
end

-- The panel's fields come from records 100 to 106 of HELP.VAL.
panel:command("CLEAR_P")
for record = 100, 106 do panel:command("SET_FIE HELP=" .. record) end
counter("R")
panel:command(zor.fields("CHKUNIQ", 10, "R", 23, tostring(LOTS)))

local settings = 500   -- a new receipt; 501 keeps the values and starts on the lot
while true do
  for _, n in pairs(RESULT) do zor.clear_var(n) end
  if settings == 500 then draw_screen() end
  -- 1: the receipt was accepted; 0: Esc, or five minutes without a key.
  local accepted = panel:command("EXEC_PA HELP=" .. settings) == 1
  local reason = zor.var(REASON)
  if accepted then
    -- CHKUNIQ answers 1 for a lot not among the last ten booked.
    if panel:command(zor.fields("CHKUNIQ", 10, "V", 14, string.format("%02d", RESULT.lot),
                                25, tostring(LOTS))) == 1 then
      book_receipt()
      notice("Receipt booked")
      settings = 500
    else
      notice("Lot already booked!")
      settings = 501
    end
  elseif reason ~= "TIMEOUT" then
    break
  end
end

print("receipts booked: " .. receipts_booked())
