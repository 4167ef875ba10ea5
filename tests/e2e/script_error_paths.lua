-- The error paths of the `zor` functions that take a text, each taken many
-- times under pcall; script_error_paths_test.py runs it under valgrind (or
-- LeakSanitizer in a sanitized build), where a C++ object alive when the Lua
-- error is raised shows as memory lost. The texts are longer than a string
-- keeps inside itself, so that a lost one owns memory.
local ROUNDS = 100
local long = string.rep("y", 120)
local nul = "x\0" .. long

local m = zor.load("utilmod")
local db = zor.sqlite("ERRORS.db")
db:exec("CREATE TABLE IF NOT EXISTS t (terminal TEXT, seq INTEGER, a TEXT, PRIMARY KEY (terminal, seq))")
local ob = zor.outbox(db, db, "INSERT INTO t VALUES (?, ?, ?) ON CONFLICT DO NOTHING")

-- name, call, what the error says
local CASES = {
  {"zor.load", function() zor.load("no-such-module-" .. long) end, "no%-such%-module"},
  {"zor.load NUL", function() zor.load(nul) end, "cannot hold a NUL byte"},
  {"zor.fields", function() zor.fields("DICOUNT", 1, long) end, "block positions"},
  {"m:command", function() m:command(long) end, "does not fit two length digits"},
  {"m:raw", function() m:raw(long, "type") end, "number expected"},
  {"zor.set_var", function() zor.set_var(1, long .. long) end, "at most 129 characters"},
  {"zor.append_var", function() zor.append_var(1, long .. long) end, "at most 129 characters"},
  {"zor.data_folder", function() zor.data_folder(nul) end, "cannot hold a NUL byte"},
  {"zor.write", function() zor.write(0, 0, long, 9) end, "0 normal"},
  {"zor.key", function() zor.key(nul) end, "cannot hold a NUL byte"},
  {"zor.key name", function() zor.key("NO-SUCH-KEY-" .. long) end, "a key name"},
  {"zor.type", function() zor.type(nul) end, "cannot hold a NUL byte"},
  {"zor.scan", function() zor.scan(nul) end, "cannot hold a NUL byte"},
  {"zor.scan kind", function() zor.scan(long, 1000) end, "one signed byte"},
  {"zor.status", function() zor.status({}) end, "string expected"},
  {"zor.scan_format", function() zor.scan_format("no-such-format-" .. long) end,
   "a scan format is auto"},
  {"zor.scan_format NUL", function() zor.scan_format(nul) end, "cannot hold a NUL byte"},
  {"zor.scan_elements", function() zor.scan_elements({long, {}}) end, "each element is named"},
  {"zor.log", function() zor.log({}) end, "string expected"},
  {"zor.sqlite", function() zor.sqlite("/no-such-folder/" .. long .. "/A.db") end, "no%-such%-folder"},
  {"zor.postgres", function() zor.postgres("nonsense=" .. long) end, "nonsense"},
  {"db:query", function() db:query("SELECT no_such_column_" .. long .. " FROM t") end, "no_such_column"},
  {"db:exec", function() db:exec("INSERT INTO no_such_table_" .. long .. " VALUES (1)") end, "no_such_table"},
  {"db:exec values", function() db:exec("SELECT ?", long, {}) end, "a value is nil, a boolean"},
  {"db:transaction", function() db:transaction(function() db:exec("SELECT x_" .. long) end) end, "x_y"},
  {"zor.verify_with", function() zor.verify_with("P.VAL", db, "SELECT 1 WHERE ? = ? AND ? = 1") end,
   "not 3 values"},
  {"zor.verify", function() zor.verify("P.VAL", long, "33") end, "one character"},
  {"zor.outbox", function() zor.outbox(db, db, "INSERT INTO t VALUES (?, ?, '" .. long .. "')") end,
   "ON CONFLICT"},
  {"ob:post", function() ob:post({long, {}}) end, "a row holds booleans"},
}

-- The functions of the table that take no text; any other function must
-- have a case above, so that a new one cannot miss the walk.
local NO_TEXT = {
  var = true, clear_var = true, set_time = true, now = true, row = true, cursor = true,
  clear_screen = true, signal = true, signals = true, message_mode = true, scan_to = true,
  terminal_id = true,
}
local named = {}
for _, case in ipairs(CASES) do named[case[1]:match("^[%w_.]+")] = true end
local missing = {}
for name, value in pairs(zor) do
  if type(value) == "function" and not NO_TEXT[name] and not named["zor." .. name] then
    missing[#missing + 1] = "zor." .. name
  end
end
if #missing > 0 then
  table.sort(missing)
  error("no error case for " .. table.concat(missing, ", ") .. " (script_error_paths.lua)")
end

for _, case in ipairs(CASES) do
  local name, call, says = case[1], case[2], case[3]
  for _ = 1, ROUNDS do
    local ok, message = pcall(call)
    if ok or not tostring(message):find(says) then
      error(name .. " gave " .. tostring(ok) .. ", " .. tostring(message) .. " instead of an error about " ..
            says)
    end
  end
end
print(#CASES .. " error paths, " .. ROUNDS .. " times each")
