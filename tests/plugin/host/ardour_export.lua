-- Ardour's headless session tool with the dummy audio backend opens the session
-- that ardour_session.lua saved (the host gives Brastel back its state) and
-- exports the session's output as a WAV file of EXPORT_SAMPLES frames.
-- args: SESSION_FOLDER EXPORT_FOLDER EXPORT_SAMPLES BLOCK_FRAMES
local session_folder, export_folder = arg[1], arg[2]
local export_samples, block_frames = tonumber(arg[3]), tonumber(arg[4])

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_buffer_size(block_frames)
local s = load_session(session_folder, "brastel")
assert(s, "the saved session does not open")
local track = s:route_by_name("Brastel"):to_track()
assert(not track:isnil() and not track:nth_plugin(0):isnil(), "the reopened session lost the instrument")
local notes = 0
for r in track:playlist():region_list():iter() do
  for _ in ARDOUR.LuaAPI.note_list(r:to_midiregion():midi_source(0):model()):iter() do notes = notes + 1 end
end
print("reopened: " .. track:playlist():n_regions() .. " region, " .. notes .. " notes")
-- The restored state's part finishes loading in the module's background (3 s
-- leave a loaded machine room; 2 s sufficed at a load of 20 on 8 cores);
-- an export started at once runs faster than real time and would outrun it.
ARDOUR.LuaAPI.usleep(3000000)

local e = s:simple_export()
e:set_name("brastel")
e:set_folder(export_folder)
e:set_range(0, export_samples)
-- "WAV @ session-rate", one of Ardour's own presets
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
print("exported: " .. tostring(e:run_export()))
close_session()
