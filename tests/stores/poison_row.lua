-- A row the ledger will never take, run by stores_test.py on PostgreSQL:
-- a trigger's RAISE EXCEPTION (SQLSTATE P0001, no constraint) refuses lot
-- POISON. It is set aside after a few answers and the row behind it goes
-- on; once the trigger is gone, retry() sends it.
local ledger = zor.postgres(os.getenv("LEDGER"))
ledger:exec([[CREATE TABLE receipts (terminal TEXT, seq BIGINT, lot TEXT UNIQUE,
                                     PRIMARY KEY (terminal, seq))]])
ledger:exec([[CREATE FUNCTION no_poison() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN
    IF NEW.lot = 'POISON' THEN RAISE EXCEPTION 'lot POISON is not taken here'; END IF;
    RETURN NEW;
  END $$]])
ledger:exec("CREATE TRIGGER no_poison BEFORE INSERT ON receipts FOR EACH ROW EXECUTE FUNCTION no_poison()")
local outbox = zor.outbox(zor.sqlite("OUTBOX.db"), ledger,
    "INSERT INTO receipts (terminal, seq, lot) VALUES (?, ?, ?) ON CONFLICT (terminal, seq) DO NOTHING")
local function lots()
  local found = {}
  for _, row in ipairs(ledger:query("SELECT lot FROM receipts ORDER BY seq")) do found[#found + 1] = row.lot end
  return table.concat(found, ",")
end

print("poison", outbox:post({"POISON"}))
print("behind", (outbox:post({"L1"})))
print("flushed", outbox:flush(5), outbox:pending())
local stuck = outbox:stuck()
print("stuck", #stuck, stuck[1].state, stuck[1].values[1], stuck[1].message)
print("ledger", lots())
ledger:exec("DROP TRIGGER no_poison ON receipts")
print("retry", outbox:retry(stuck[1].handle), outbox:flush(5), outbox:pending())
print("again", outbox:retry(stuck[1].handle))
print("ledger", lots())
