-- One terminal of the many-terminal runs of stores_test.py: each scan
-- "LOT;PART" is booked through the terminal's outbox into the ledger
-- (LEDGER, a PostgreSQL connection string); "END;" ends the session. Each
-- outcome is one line: what the operator is shown.
local util = zor.load("utilmod")
local ledger = zor.postgres(os.getenv("LEDGER"))
-- DELIVERY_DELAY makes each delivery take that many seconds on the server,
-- so that a terminal killed at some moment is most likely in the middle of
-- sending a receipt.
local delay = tonumber(os.getenv("DELIVERY_DELAY") or "")
local outbox = zor.outbox(zor.sqlite("OUTBOX.db"), ledger,
    "INSERT INTO receipts (terminal, seq, lot, part) " ..
    (delay and string.format("SELECT ?, ?::bigint, ?, ? FROM pg_sleep(%g) ", delay) or
     "VALUES (?, ?, ?, ?) ") ..
    "ON CONFLICT (terminal, seq) DO NOTHING")
local SCAN = 5

local function show(state, lot)
  io.write(state, " ", lot, "\n")
  io.flush()
end

local function show_late_refusals()
  for _, e in ipairs(outbox:refused()) do
    show("refused", e.values[1])
    outbox:seen(e.handle)
  end
end

-- A receipt under way when the terminal last stopped.
local before = outbox:recovered()
if before then show(before.state, before.values[1]) end

zor.scan_to(SCAN)
while true do
  zor.clear_var(SCAN)
  if util:command(zor.fields("WAIT_UV", 14, string.format("%02d", SCAN), 21, "060")) ~= 1 then break end
  local lot, part = zor.var(SCAN):match("^([^;]*);(.*)$")
  if lot == "END" then break end
  show("posting", lot)
  local state = outbox:post({lot, part})
  show(state, lot)
  show_late_refusals()
end
local left = outbox:flush(90)
show_late_refusals()
print("left " .. left)
