-- ardour7-lua mixer_session.lua DIR NAME PROGRAM...
-- A session at 48 kHz on the dummy back-end with one stereo track per
-- factory program, each with the LV2 edition of Model Quillet EQ on that
-- program (an Ardour preset). Saved and closed, to be opened in Ardour's
-- window for a picture of its mixer.
local dir, name = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, 48000), "cannot create the session")

for i = 3, #arg do
  local program = arg[i]
  local tracks = Session:new_audio_track(2, 2, nil, 1, program, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  local track = tracks:front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Model Quillet EQ", ARDOUR.PluginType.LV2, "")
  assert(not proc:isnil(), "Ardour does not know the LV2 edition (is it on LV2_PATH?)")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
  local plugin = proc:to_insert():plugin(0)
  local preset = plugin:preset_by_label(program)
  assert(preset and preset.valid, "no preset " .. program)
  assert(plugin:load_preset(preset), "cannot load " .. program)
  print("track", program)
end
-- The plug-ins take their port values when they next run: let the engine
-- run them before the state (the plug-in's chunk) is saved.
sleep(2)
Session:save_state("")
close_session()
quit()
