-- terminal.lua, each post after PACE seconds of real time: the headless
-- clock runs as fast as the events go, and a failover test needs terminals
-- still booking when the standby takes over.
local pace = assert(tonumber(os.getenv("PACE")), "PACE: seconds between posts")
local make_outbox = zor.outbox
zor.outbox = function(...)
  local box = make_outbox(...)
  local paced = {}
  function paced:post(values)
    assert(os.execute(string.format("sleep %g", pace)))
    return box:post(values)
  end
  return setmetatable(paced, {__index = function(_, name)
    return function(_, ...) return box[name](box, ...) end
  end})
end
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "terminal.lua")
