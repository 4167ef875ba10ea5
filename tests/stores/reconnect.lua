-- A statement after the server dropped this terminal's connection, run by
-- failover_test.py: DROP is a shell command that ends the connection one way
-- (the administrator's pg_terminate_backend, a fast or an immediate
-- restart); the statement after each is answered on a new connection. So
-- is a statement the server ends the connection on instead of doing it:
-- sent once more, it is answered.
local db = zor.postgres(os.getenv("LEDGER"))
local function ask(name)
  local ok, rows = pcall(db.query, db, "SELECT 7 AS n")
  print(name, ok and rows[1].n or "failed: " .. tostring(rows))
end
ask("before")
for way in os.getenv("WAYS"):gmatch("%S+") do
  assert(os.execute(os.getenv("DROP_" .. way)))
  ask(way)
end
db:exec("CREATE SEQUENCE once")
local ok, rows = pcall(db.query, db, "SELECT CASE WHEN nextval('once') = 1 THEN " ..
    "pg_terminate_backend(pg_backend_pid()) END AS ended, 7 AS n")
print("ended by the statement", ok and rows[1].n or "failed: " .. tostring(rows))
