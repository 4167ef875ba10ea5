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
-- the data folder. Receipts are booked into the store RECEIPTS.db there (a
-- SQLite file; export.lua prints them), whose table of parts is made from
-- PARTS.VAL on the first run and answers the part number's verification.
-- With RECEIVING_STORE naming a PostgreSQL server (a connection string such
-- as postgresql://host/warehouse) every terminal books into that one store.
-- Each terminal keeps its receipts in OUTBOX-<terminal id>.db until the
-- store has them, so none is lost while the store cannot be reached; a lot
-- is booked once across all terminals.

local panel = zor.load("panelmod")

local RESULT = {part = 11, quantity = 12, lot = 13, date = 14, location = 15, note = 16,
                condition = 17}
local COUNT_TEXT, REASON = 18, 19
local RECEIPTS = 1   -- DICOUNT counter

local store = os.getenv("RECEIVING_STORE")
local ledger = store and zor.postgres(store) or zor.sqlite("RECEIPTS.db")

-- The tables, and the parts from PARTS.VAL when the store has none yet.
-- A store that cannot be reached now leaves that to a later start: the
-- part number is then refused as "Check file missing", and receipts wait.
local function prepare_store()
  ledger:exec([[
    CREATE TABLE IF NOT EXISTS parts (part TEXT PRIMARY KEY);
    CREATE TABLE IF NOT EXISTS receipts (
      terminal TEXT NOT NULL, seq BIGINT NOT NULL, received TEXT NOT NULL, part TEXT NOT NULL,
      quantity TEXT NOT NULL, lot TEXT NOT NULL UNIQUE, location TEXT NOT NULL,
      note TEXT NOT NULL, condition TEXT NOT NULL, PRIMARY KEY (terminal, seq))]])
  if #ledger:query("SELECT part FROM parts LIMIT 1") == 0 then
    ledger:transaction(function()
      for line in io.lines(zor.data_folder() .. "/PARTS.VAL") do
        local part = line:gsub("%s+$", "")
        if part ~= "" then
          ledger:exec("INSERT INTO parts (part) VALUES (?) ON CONFLICT DO NOTHING", part)
        end
      end
    end)
  end
end
pcall(prepare_store)
zor.verify_with("PARTS.VAL", ledger, "SELECT 1 FROM parts WHERE part = ?")
-- Each terminal's own outbox file, since terminals (browser sessions) may
-- share a data folder.
local outbox_file = "OUTBOX-" .. zor.terminal_id():gsub("[^%w._-]", "_") .. ".db"
local outbox = zor.outbox(zor.sqlite(outbox_file), ledger, [[
  INSERT INTO receipts (terminal, seq, received, part, quantity, lot, location, note, condition)
  VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (terminal, seq) DO NOTHING]])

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

-- The status line: the receipts booked (as last drawn), those waiting to
-- be sent and those the store will not take (a supervisor's work: see the
-- manual's stores chapter). It is also shown again when waiting receipts
-- are sent while the panel waits for the operator, so it sends no module
-- request.
local booked = "0"
local function show_status()
  local text = "Receiving: " .. booked .. " booked"
  local waiting, stuck = outbox:pending()
  if waiting > 0 then
    text = text .. string.format(", %d receipt%s waiting to send", waiting, waiting == 1 and "" or "s")
  end
  if stuck > 0 then text = text .. string.format(", %d stuck: call a supervisor", stuck) end
  zor.status(text)
end
outbox:on_change(show_status)

local function draw_screen()
  zor.clear_screen()
  zor.write(0, 0, "GOODS RECEIVING", 1)
  zor.write(0, 24, "F1 help F10 OK")
  booked = receipts_booked()
  zor.write(1, 0, "Receipts booked: " .. booked)
  for _, label in ipairs(labels) do zor.write(label[1], 1, label[2]) end
  zor.write(18, 0, "Scan or type; Tab next field, Esc end")
end

local function trimmed(n)
  return (zor.var(n):gsub("%s+$", ""))
end

-- A typed quantity comes back at full width (000012.50), a scanned one as
-- scanned (12.5): both are booked at full width.
local function quantity()
  return string.format("%08.2f", tonumber(trimmed(RESULT.quantity)))
end

-- A short notice in the pop-up box, one line or two, left on the screen
-- for two seconds.
local function notice(text, second)
  panel:command(zor.fields("POPUPWN", 10, "C", 16, second and "02" or "01", 24, "E"))
  zor.write(2, 3, text, 1)
  if second then zor.write(3, 3, second, 1) end
  panel:command(zor.fields("V_DELAY", 10, "38"))  -- about two seconds
  panel:command(zor.fields("POPUPWN", 10, "R"))
end

-- "sent" or "waiting": the receipt is booked (it is on disk here, and in
-- the store or on its way there); "refused": the store has that lot already.
local function book_receipt()
  local state = outbox:post({trimmed(RESULT.date), trimmed(RESULT.part), quantity(),
                             trimmed(RESULT.lot), trimmed(RESULT.location), trimmed(RESULT.note),
                             trimmed(RESULT.condition)})
  if state ~= "refused" then counter("I") end
  return state ~= "refused"
end

-- Why a lot was refused: the terminal that holds it, when the store says.
local function refusal(lot)
  local ok, rows = pcall(ledger.query, ledger, "SELECT terminal FROM receipts WHERE lot = ?", lot)
  return ok and rows[1] and "booked on " .. rows[1].terminal or "booked already"
end

-- A receipt that waited and then found its lot booked on another terminal
-- is not booked after all: the operator is told which, and each refusal
-- stays to be told again (after a power cut, say) until it was shown.
local function tell_late_refusals()
  for _, receipt in ipairs(outbox:refused()) do
    counter("D")
    notice("Lot " .. receipt.values[4] .. " refused:", refusal(receipt.values[4]))
    outbox:seen(receipt.handle)
  end
end

-- The panel's fields come from records 100 to 106 of HELP.VAL.
panel:command("CLEAR_P")
for record = 100, 106 do panel:command("SET_FIE HELP=" .. record) end
counter("R")
-- The receipt being booked when this terminal last stopped, if it stopped
-- before it could say what became of it, named by its lot: a receipt
-- entered after it never reached this terminal's disk and is not booked.
local last = outbox:recovered()
if last then
  draw_screen()
  local lot = last.values[4]
  if last.state == "refused" then
    notice("Lot " .. lot .. " refused:", refusal(lot))
  elseif last.state == "stuck" then
    notice("Lot " .. lot .. " is stuck:", "call a supervisor")
  else
    notice("Lot " .. lot, "booked before the stop")
  end
end

local settings = 500   -- a new receipt; 501 keeps the values and starts on the lot
while true do
  for _, n in pairs(RESULT) do zor.clear_var(n) end
  if settings == 500 then
    tell_late_refusals()
    draw_screen()
  end
  show_status()
  -- 1: the receipt was accepted; 0: Esc, or five minutes without a key.
  local accepted = panel:command("EXEC_PA HELP=" .. settings) == 1
  local reason = zor.var(REASON)
  if accepted then
    if book_receipt() then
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

-- Receipts still waiting have a few seconds to go; those left are sent at
-- the next start.
local waiting = outbox:flush(5)
print("receipts booked: " .. receipts_booked())
if waiting > 0 then print(waiting .. " receipts waiting to send") end
