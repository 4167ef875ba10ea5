-- The receipts booked, one line each in the order they were booked on each
-- terminal: date;part;quantity;lot;location;delivery note;condition
--   zorhost examples/receiving/export.lua --headless --data DIR
-- Reads RECEIPTS.db in the data folder, or the store RECEIVING_STORE names.
local store = os.getenv("RECEIVING_STORE")
local ledger = store and zor.postgres(store) or zor.sqlite("RECEIPTS.db")
for _, r in ipairs(ledger:query([[
    SELECT received, part, quantity, lot, location, note, condition FROM receipts
    ORDER BY terminal, seq]])) do
  print(table.concat({r.received, r.part, r.quantity, r.lot, r.location, r.note, r.condition}, ";"))
end
