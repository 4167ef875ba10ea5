-- One terminal on a data folder whose disk fills up, run by stores_test.py:
-- receipts are posted into a ledger on another disk (LEDGER, a SQLite file)
-- until a post raises; each outcome is one line. Run again once the disk
-- has room, it sends what was kept (RECEIPTS=0 posts nothing).
local ledger = zor.sqlite(os.getenv("LEDGER"))
ledger:exec([[CREATE TABLE IF NOT EXISTS receipts (terminal TEXT, seq BIGINT, lot TEXT UNIQUE,
                                                   note TEXT, PRIMARY KEY (terminal, seq))]])
local opened, outbox = pcall(function()
  return zor.outbox(zor.sqlite("OUTBOX.db"), ledger,
      "INSERT INTO receipts VALUES (?, ?, ?, ?) ON CONFLICT (terminal, seq) DO NOTHING")
end)
if not opened then
  print("error " .. outbox)
  return
end
local last = outbox:recovered()
if last then print("recovered " .. last.state .. " " .. last.values[1]) end
for n = 1, tonumber(os.getenv("RECEIPTS")) do
  local lot = string.format("L%04d", n)
  local ok, state = pcall(outbox.post, outbox, {lot, string.rep("n", 300)})
  if not ok then
    print("error " .. lot .. " " .. state)
    break
  end
  print(state .. " " .. lot)
end
local ok, left = pcall(outbox.flush, outbox, 1)
print("left " .. tostring(left))
