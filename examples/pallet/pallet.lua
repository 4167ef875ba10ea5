-- Pallets received at a warehouse terminal: the pallet's GS1-128 label is
-- scanned once and fills five fields, the shelf label is scanned, F10 books.
--
-- In the terminal:  zorhost examples/pallet/pallet.lua --data examples/pallet
--   Scan the pallet label with F2 (or Ctrl-S), typed as its scanner sends
--   it: ]C1 first, Ctrl-] for each GS. Its elements (00) SSCC, (02) GTIN,
--   (17) expiry, (10) lot and (37) count each go to the field whose DI= is
--   their AI. Then scan the location (AB-12-03) and press F10.
-- Headless, as the tests run it:
--   zorhost examples/pallet/pallet.lua --headless --screen \
--           --events examples/pallet/pallet.events --data DIR
--
-- The SSCC and GTIN must end in a right GS1 check digit and the expiry be
-- a date (VERF=GS1CHECK, VERF=GS1DATE: the host's own checks). The store
-- PALLETS.db in the data folder maps each GTIN to a part number (its table
-- of parts is made from PARTS.TXT on the first run) and keeps the pallets
-- booked, each SSCC once; export.lua prints them.

local panel = zor.load("panelmod")

local RESULT = {sscc = 11, gtin = 12, lot = 13, expiry = 14, count = 15, location = 16}
local REASON = 19

local store = zor.sqlite("PALLETS.db")
store:exec([[
  CREATE TABLE IF NOT EXISTS parts (gtin TEXT PRIMARY KEY, part TEXT NOT NULL);
  CREATE TABLE IF NOT EXISTS pallets (
    sscc TEXT PRIMARY KEY, part TEXT NOT NULL, gtin TEXT NOT NULL, lot TEXT NOT NULL,
    expiry TEXT NOT NULL, count INTEGER NOT NULL, location TEXT NOT NULL)]])
if #store:query("SELECT gtin FROM parts LIMIT 1") == 0 then
  store:transaction(function()
    for line in io.lines(zor.data_folder() .. "/PARTS.TXT") do
      local gtin, part = line:match("^(%d+)%s+(%S+)")
      if gtin then store:exec("INSERT INTO parts (gtin, part) VALUES (?, ?)", gtin, part) end
    end
  end)
end

local labels = {
  {3, "SSCC      :"}, {5, "GTIN      :"}, {7, "Lot       :"}, {9, "Expiry    :"},
  {11, "Count     :"}, {13, "Location  :"},
}

local function booked()
  return store:query("SELECT count(*) AS n FROM pallets")[1].n
end

local function draw_screen()
  zor.clear_screen()
  zor.write(0, 0, "PALLET RECEIVING", 1)
  zor.write(0, 24, "F1 help F10 OK")
  zor.write(1, 0, "Pallets booked: " .. booked())
  for _, label in ipairs(labels) do zor.write(label[1], 1, label[2]) end
  zor.write(17, 0, "Scan the pallet label, then the")
  zor.write(18, 0, "location; F10 books, Esc ends")
end

local function trimmed(n)
  return (zor.var(n):gsub("%s+$", ""))
end

-- A short notice in the pop-up box, left on the screen for two seconds.
local function notice(text)
  panel:command(zor.fields("POPUPWN", 10, "C", 16, "01", 24, "E"))
  zor.write(2, 3, text, 1)
  panel:command(zor.fields("V_DELAY", 10, "38"))  -- about two seconds
  panel:command(zor.fields("POPUPWN", 10, "R"))
end

-- The pallet booked, or the words saying why not: a GTIN the store does
-- not know, a pallet booked before.
local function book_pallet()
  local gtin = trimmed(RESULT.gtin)
  local part = store:query("SELECT part FROM parts WHERE gtin = ?", gtin)[1]
  if not part then return nil, "GTIN not on file" end
  local sscc = trimmed(RESULT.sscc)
  if #store:query("SELECT 1 FROM pallets WHERE sscc = ?", sscc) > 0 then
    return nil, "Pallet already booked"
  end
  local count = tonumber(trimmed(RESULT.count))
  store:exec("INSERT INTO pallets VALUES (?, ?, ?, ?, ?, ?, ?)", sscc, part.part, gtin,
             trimmed(RESULT.lot), trimmed(RESULT.expiry), count, trimmed(RESULT.location))
  return string.format("%d x %s booked", count, part.part)
end

-- The panel's fields come from records 100 to 105 of HELP.VAL.
panel:command("CLEAR_P")
for record = 100, 105 do panel:command("SET_FIE HELP=" .. record) end

local settings = 500   -- a new pallet; 501 keeps the values of a pallet not booked
while true do
  for _, n in pairs(RESULT) do zor.clear_var(n) end
  draw_screen()
  -- 1: the pallet was accepted; 0: Esc, or five minutes without a key.
  local accepted = panel:command("EXEC_PA HELP=" .. settings) == 1
  if accepted then
    local done, refusal = book_pallet()
    notice(done or refusal)
    settings = done and 500 or 501
  elseif zor.var(REASON) ~= "TIMEOUT" then
    break
  end
end
print("pallets booked: " .. booked())
