-- ardour7-lua create_session.lua DIR NAME PROGRAM OUTPUT SECONDS FORMAT [INDEX=POSITION ...]
-- A session at 48 kHz on the dummy back-end: one stereo track with Model
-- Quillet EQ, a factory program chosen as Ardour offers it (a preset), the
-- Output parameter moved away from the program, parameters moved to a
-- position (counted from 0) through the control Ardour builds for them, and a
-- recorded take of SECONDS (Lua cannot import files headless; the take's files
-- are replaced afterwards). Prints "preset <label> <uri>" for every preset
-- Ardour lists and "control <index> <lower> <upper> <step> ..." for every
-- parameter as Ardour sees it. Saved and closed. FORMAT is LXVST (OUTPUT is
-- normalised), LV2 (OUTPUT is the port's value in dB) or VST3 (OUTPUT is the
-- control's value in dB). For VST3 every switch and choice is first taken
-- through each of its positions with Ardour's control ("sweep <index>
-- <position> <value read back>"), and the values at saving are printed
-- ("saved <index> <value>"), and Ardour's enable switch is turned off and on
-- ("bypass <enabled> <Power's control>").
local dir, name, program, output, seconds = arg[1], arg[2], arg[3], tonumber(arg[4]), tonumber(arg[5])
local format = arg[6] or "LXVST"
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, 48000), "cannot create the session")

local tracks = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Model Quillet EQ", ARDOUR.PluginType[format], "")
assert(not proc:isnil(), "Ardour does not know the plug-in (was it scanned?)")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
local plugin = proc:to_insert():plugin(0)
if format == "VST3" then
  -- Ardour lists a VST 3 plug-in's factory programs from the instance, under
  -- URIs made of the class and the program's number.
  local uid = plugin:get_info().unique_id
  for i = 0, 127 do
    local preset = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", uid, i))
    if preset and preset.valid then print("preset", preset.label, preset.uri) end
  end
else
  for preset in plugin:get_info():get_presets(false):iter() do
    print("preset", preset.label, preset.uri)
  end
end
local preset = plugin:preset_by_label(program)
assert(preset and preset.valid, "no preset " .. program)
assert(plugin:load_preset(preset), "cannot load " .. program)
-- The VST 3 edition sends a program's values back to the host in the next
-- block; let that block pass before controls are moved.
if format == "VST3" then sleep(1) end
assert(ARDOUR.LuaAPI.set_processor_param(proc, 0, output), "cannot set Output")
print("program", program, "output", ARDOUR.LuaAPI.get_processor_param(proc, 0))

-- The VST 2 and VST 3 editions' controls as Ardour builds them from the
-- plug-in's answers (the LV2 edition's come from its description). Meters
-- that are outputs have no automation control.
if format == "LXVST" or format == "VST3" then
  for p = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(p) then
      local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation(proc, p)
      print("control", p, descriptor.lower, descriptor.upper, descriptor.step, descriptor.toggled,
            descriptor.integer_step)
    else
      print("output", p)
    end
  end
end
-- Ardour's enable switch drives the plug-in's bypass parameter (Power) when it
-- has one: "bypass <enabled> <Power's control>".
if format == "VST3" then
  for _, enabled in ipairs({false, true}) do
    proc:to_insert():enable(enabled)
    print("bypass", enabled, ARDOUR.LuaAPI.get_processor_param(proc, 20))
  end
end
-- Every position of every switch and choice through Ardour's control, then
-- the program again as the starting point.
if format == "VST3" then
  for p = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(p) then
      local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation(proc, p)
      if descriptor.toggled or descriptor.integer_step then
        local step = descriptor.toggled and 1 or descriptor.step
        local position = 0
        while descriptor.lower + position * step <= descriptor.upper + 1e-6 do
          ARDOUR.LuaAPI.set_processor_param(proc, p, descriptor.lower + position * step)
          print("sweep", p, position, ARDOUR.LuaAPI.get_processor_param(proc, p))
          position = position + 1
        end
      end
    end
  end
  assert(plugin:load_preset(preset), "cannot load " .. program .. " again")
  sleep(1)
  assert(ARDOUR.LuaAPI.set_processor_param(proc, 0, output), "cannot set Output")
end
-- A position as the control reaches it: its lower end and whole steps.
for i = 7, #arg do
  local index, position = arg[i]:match("^(%d+)=(%d+)$")
  index, position = tonumber(index), tonumber(position)
  local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation(proc, index)
  ARDOUR.LuaAPI.set_processor_param(proc, index, descriptor.lower + position * descriptor.step)
  print("position", index, position, ARDOUR.LuaAPI.get_processor_param(proc, index))
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(seconds)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(1)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
print("recorded", Session:transport_sample(), "frames")
if format == "VST3" then
  for p = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_input(p) then print("saved", p, ARDOUR.LuaAPI.get_processor_param(proc, p)) end
  end
end
Session:save_state("")
close_session()
quit()
