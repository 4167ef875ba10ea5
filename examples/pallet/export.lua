-- The pallets booked, one line each in SSCC order:
-- sscc;part;gtin;lot;expiry;count;location
--   zorhost examples/pallet/export.lua --headless --data DIR
local store = zor.sqlite("PALLETS.db")
for _, p in ipairs(store:query([[
    SELECT sscc, part, gtin, lot, expiry, count, location FROM pallets ORDER BY sscc]])) do
  print(table.concat({p.sscc, p.part, p.gtin, p.lot, p.expiry, p.count, p.location}, ";"))
end
