-- The receiving demo, unchanged, with what its operator sees written down:
-- stores_test.py runs it to check what each terminal showed against the
-- ledger. Each line of NOTICE_LOG (appended, flushed at once) is one of
--   start                     the script began
--   post LOT                  F10 accepted the receipt on the screen, lot LOT
--   notice ROW TEXT           a line of the pop-up box (rows 2 and 3)
--   seen HANDLE               outbox:seen(HANDLE) returned: a refusal shown to
--                             the end and done with, never told again
--   end                       the script ended
-- With KILL_BEFORE_POST=LOT the terminal is killed (SIGKILL) on the F10 of
-- that lot before anything reaches its disk; with KILL_AT_NOTICE=TEXT, as
-- soon as a notice line holding TEXT is on the screen; with KILL_AFTER_SEEN
-- set, as soon as outbox:seen returns.
local log = assert(io.open(assert(os.getenv("NOTICE_LOG"), "NOTICE_LOG"), "a"))
local function note(text)
  log:write(text, "\n")
  log:flush()
end
local function killed()
  os.execute("kill -KILL $PPID")  -- the shell's parent: this zorhost
  os.execute("sleep 10")
end
local kill_before_post, kill_at_notice = os.getenv("KILL_BEFORE_POST"), os.getenv("KILL_AT_NOTICE")
local kill_after_seen = os.getenv("KILL_AFTER_SEEN")

local write = zor.write
zor.write = function(row, column, text, ...)
  local result = write(row, column, text, ...)
  if column == 3 and (row == 2 or row == 3) then
    note("notice " .. row .. " " .. text)
    if kill_at_notice and text:find(kill_at_notice, 1, true) then killed() end
  end
  return result
end

-- The outbox the demo makes, seen through a table whose post notes the lot
-- and whose seen notes the row done with: a refusal's notice followed by no
-- other line may still have been shown to the end and acknowledged (the
-- terminal killed before its next post), and told no more.
local outbox = zor.outbox
zor.outbox = function(...)
  local box = outbox(...)
  return setmetatable({
    post = function(_, values)
      note("post " .. values[4])
      if values[4] == kill_before_post then killed() end
      return box:post(values)
    end,
    seen = function(_, handle)
      box:seen(handle)
      note("seen " .. handle)
      if kill_after_seen then killed() end
    end,
  }, {__index = function(_, name)
    return function(_, ...) return box[name](box, ...) end
  end})
end

note("start")
dofile(assert(os.getenv("DEMO"), "DEMO: the demo's script"))
note("end")
