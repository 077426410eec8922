-- ardour7-lua check_session.lua DIR NAME
-- Reopens the saved session in a new process and prints what Ardour restored
-- of the plug-in: "param <index> <value>" for every parameter (normalised for
-- the VST 2 plug-in, the port's value for the LV2 one, the control's value for
-- the VST 3 one).
local dir, name = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(load_session(dir, name), "cannot load the session")
local found = false
for route in Session:get_routes():iter() do
  local i = 0
  while true do
    local proc = route:nth_plugin(i)
    if proc:isnil() then break end
    if proc:display_name() == "Model Quillet EQ" then
      found = true
      local plugin = proc:to_insert():plugin(0)
      for p = 0, plugin:parameter_count() - 1 do
        print("param", p, ARDOUR.LuaAPI.get_processor_param(proc, p))
      end
    end
    i = i + 1
  end
end
assert(found, "the reopened session has no Model Quillet EQ")
close_session()
quit()
