-- A stock count: a panel of three fields (item, quantity and the
-- initials of the person counting). The fields are records 100 to 102 of
-- HELP.VAL in this folder, the run settings record 500.
local panel = zor.load("panelmod")

local ITEM, QUANTITY, COUNTED_BY, REASON = 11, 12, 13, 19  -- host variables

panel:command("CLEAR_P")
for record = 100, 102 do
  panel:command("SET_FIE HELP=" .. record)
end

-- The screen around the fields. zor.write counts rows and columns from 0:
-- the item field, ROW=5,COL=15 in the help file, starts at row 4, column 14.
zor.clear_screen()
zor.write(0, 0, "STOCK COUNT", 1)
zor.write(4, 2, "Item      :")
zor.write(6, 2, "Quantity  :")
zor.write(8, 2, "Counted by:")
zor.write(11, 0, "F1 help  F10 done  Esc give up")

-- EXEC_PA appends each result to its variable: empty them first.
for _, n in ipairs({ITEM, QUANTITY, COUNTED_BY, REASON}) do zor.clear_var(n) end

-- 1: the operator accepted a valid panel; 0: Esc or two minutes idle.
if panel:command("EXEC_PA HELP=500") == 1 then
  print(string.format("counted %s x%s by %s", zor.var(ITEM), zor.var(QUANTITY),
                      zor.var(COUNTED_BY)))
else
  print("no count: " .. zor.var(REASON))
end
