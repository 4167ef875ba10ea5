-- Rows sent while a module request waits, run by stores_test.py: a row
-- waits while another connection locks the ledger; once a second has passed
-- a wait of the module sends it and on_change is told; a module request
-- from on_change (which runs inside the module's wait) is an error, and an
-- error in on_change stops the script.
local util = zor.load("utilmod")
local ledger = zor.sqlite("LEDGER.db")
ledger:exec("CREATE TABLE receipts (terminal TEXT, seq INTEGER, lot TEXT, PRIMARY KEY (terminal, seq))")
ledger:set_timeout(0.05)
local locker = zor.sqlite("LEDGER.db")
local outbox = zor.outbox(zor.sqlite("OUTBOX.db"), ledger,
    "INSERT INTO receipts VALUES (?, ?, ?) ON CONFLICT (terminal, seq) DO NOTHING")
local told = {}
outbox:on_change(function(waiting) told[#told + 1] = waiting end)

local function post_while_locked(lot)
  locker:exec("BEGIN IMMEDIATE")
  local state = outbox:post({lot})
  locker:exec("COMMIT")
  return state
end
local function wait_in_module()
  os.execute("sleep 1.2")   -- real time: the outbox tries again once a second
  util:command(zor.fields("V_DELAY", 10, "05"))
end

print("posted", post_while_locked("L1"), (outbox:pending()))
util:command(zor.fields("V_DELAY", 10, "05"))
print("too soon", #told, (outbox:pending()))
wait_in_module()
print("told", table.concat(told, ","), (outbox:pending()), #ledger:query("SELECT lot FROM receipts"))
outbox:on_change(function() util:command(zor.fields("V_DELAY", 10, "01")) end)
post_while_locked("L2")
wait_in_module()
print("not reached")
