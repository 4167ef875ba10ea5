-- Verification from a store, run by stores_test.py: STORE names the store
-- (sqlite, or postgres with LEDGER its connection string); with
-- STOP_SERVER and START_SERVER the server is stopped and started again
-- during the run, around a panel whose part number field is mandatory.
local kind = os.getenv("STORE")
local db = kind == "postgres" and zor.postgres(os.getenv("LEDGER")) or zor.sqlite("PARTS.db")
local slow = kind == "postgres" and "SELECT 1 FROM parts, pg_sleep(30) WHERE part = ?" or
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) " ..
    "SELECT 1 FROM parts WHERE part = ? AND (SELECT count(*) FROM (SELECT x FROM c LIMIT 1e12)) > 0"

db:exec("CREATE TABLE parts (part TEXT PRIMARY KEY)")
db:exec("INSERT INTO parts (part) VALUES (?), (?)", "4711-A", "a'b;--")
zor.verify_with("PARTS.VAL", db, "SELECT 1 FROM parts WHERE part = ?")
print("present", zor.verify("PARTS.VAL", "4711-A"))
print("absent", zor.verify("PARTS.VAL", "9999"))
print("quoted", zor.verify("PARTS.VAL", "a'b;--"))
print("spliced", zor.verify("PARTS.VAL", "x' OR '1'='1"))
print("must be absent", zor.verify("PARTS.VAL", "4711-A", "2"))
print("parts kept", #db:query("SELECT part FROM parts"))
print("file", zor.verify("OTHER.VAL", "B-100"))
zor.verify_with("KINDS.VAL", db, "SELECT 1 FROM parts WHERE part = ? AND ? = '3'")
print("kind", zor.verify("KINDS.VAL", "4711-A", "3"), zor.verify("KINDS.VAL", "4711-A", "2"))
-- COPY waits for data no store sends: refused, and the store goes on.
print("copy refused", not pcall(db.exec, db, "COPY parts FROM STDIN"), zor.verify("PARTS.VAL", "4711-A"))
zor.verify_with("GONE.VAL", db, "SELECT 1 FROM no_such_table WHERE part = ?")
print("failing statement", zor.verify("GONE.VAL", "4711-A"))

db:set_timeout(0.5)
zor.verify_with("SLOW.VAL", db, slow)
print("slow", zor.verify("SLOW.VAL", "4711-A"))
print("after slow", zor.verify("PARTS.VAL", "4711-A"))
db:set_timeout(2)

if os.getenv("STOP_SERVER") then
  local panel = zor.load("panelmod")
  panel:command("CLEAR_P")
  panel:command("SET_FIE HELP=100")
  assert(os.execute(os.getenv("STOP_SERVER")))
  print("stopped", zor.verify("PARTS.VAL", "4711-A"))
  print("panel while stopped", panel:command("EXEC_PA HELP=500"))
  assert(os.execute(os.getenv("START_SERVER")))
  print("back", zor.verify("PARTS.VAL", "4711-A"))
  print("panel when back", panel:command("EXEC_PA HELP=500"))
end
