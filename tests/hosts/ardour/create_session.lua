-- ardour7-lua create_session.lua DIR NAME PROGRAM OUTPUT SECONDS FORMAT [INDEX=POSITION ...]
-- A session at 48 kHz on the dummy back-end: one stereo track with Model
-- Quillet EQ, a factory program chosen as Ardour offers it (a preset), the
-- Output parameter moved away from the program, parameters moved to a
-- position (counted from 0) through the control Ardour builds for them, and a
-- recorded take of SECONDS (Lua cannot import files headless; the take's files
-- are replaced afterwards). Prints "control <index> <lower> <upper> <step>"
-- for every parameter as Ardour sees it. Saved and closed. FORMAT is LXVST
-- (OUTPUT is normalised) or LV2 (OUTPUT is the port's value in dB).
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
for preset in plugin:get_info():get_presets(false):iter() do
  print("preset", preset.label, preset.uri)
end
local preset = plugin:preset_by_label(program)
assert(preset and preset.valid, "no preset " .. program)
assert(plugin:load_preset(preset), "cannot load " .. program)
assert(ARDOUR.LuaAPI.set_processor_param(proc, 0, output), "cannot set Output")
print("program", program, "output", ARDOUR.LuaAPI.get_processor_param(proc, 0))

-- The VST 2 edition's controls as Ardour builds them from the plug-in's
-- answers (the LV2 edition's come from its description, and its meters are
-- output ports, which have no automation control).
if format == "LXVST" then
  for p = 0, plugin:parameter_count() - 1 do
    local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation(proc, p)
    print("control", p, descriptor.lower, descriptor.upper, descriptor.step)
  end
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
Session:save_state("")
close_session()
quit()
